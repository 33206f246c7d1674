/*
 * Builds the widgets of one job's card once and refills them in place when the job's data changes.
 * The constructor creates the labels, painted boxes and buttons, wires them and hands over to
 * setItem, which sets texts, sizes and visibility. The pill, the bar and the button handlers read
 * item_ at the moment they run, so they follow whatever item was stored last. The handlers forward
 * to the callbacks in Actions; the row changes no job itself.
 */
#include "NativeTaskCenterRow.h"

#include "HistoryPaint.h"
#include "HistoryPaintedBox.h"
#include "NativeTaskCenterPopover.h"

#include "design/Appearance.h"
#include "design/DS.h"
#include "design/DSClampedLabel.h"
#include "design/DSPillButton.h"
#include "design/DSSymbolView.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Height of the action buttons; the status pill in the head has a height of its own, 18.
constexpr qreal kPillHeight = 23;

// Used both to paint the pill and to measure it in setItem, so the box is as wide as the text
// drawn in it.
QFont pillFont() { return DS::Font::system(10.5, QFont::Medium); }

DSPillButton* actionButton(const QString& title, bool primary) {
  DSPillButton* b = primary ? DSPillButton::primary(title, nullptr, kPillHeight)
                            : DSPillButton::secondary(title, nullptr, kPillHeight);
  b->setFocusPolicy(Qt::TabFocus);
  return b;
}

}  // namespace

NativeTaskCenterRow::NativeTaskCenterRow(const UnifiedTaskItem& item, Actions actions, QWidget* parent)
    : QWidget(parent), actions_(std::move(actions)) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(10, 10, 10, 10);
  column->setSpacing(6);

  auto* head = new QHBoxLayout;
  head->setSpacing(7);
  icon_ = new DSSymbolView(BackgroundTaskKinds::icon(item.kind), 14, NativeTaskCenterPopover::statusColor(item.status));
  head->addWidget(icon_);
  title_ = new DSClampedLabel(QString(), DS::Font::system(12.5, QFont::DemiBold), DS::System::label, 1);
  head->addWidget(title_, 1);
  pill_ = new HistoryPaintedBox([this](QPainter& p, const QRectF& r) {
    HistoryPaint::pill(p, r.right(), r.center().y(), item_.pillText(), pillFont(),
                       HistoryPaint::color(NativeTaskCenterPopover::statusColor(item_.status)), true);
  });
  head->addWidget(pill_);
  column->addLayout(head);

  detail_ = new DSClampedLabel(QString(), DS::Font::system(11.5), DS::System::secondaryLabel, 2);
  column->addWidget(detail_);
  bar_ = new HistoryPaintedBox([this](QPainter& p, const QRectF& r) {
    const QRectF track = r.adjusted(0, 1, 0, -1);
    QPainterPath path;
    path.addRoundedRect(track, track.height() / 2, track.height() / 2);
    p.fillPath(path, HistoryPaint::color(DS::Color::hairline));
    // A missing fraction draws as 0 and the rest is held within 0 to 1: on a track 200 wide, 0.25
    // fills 50 and 1.3 fills 200.
    const double done = std::clamp(item_.fraction.value_or(0.0), 0.0, 1.0);
    QPainterPath filled;
    filled.addRoundedRect(QRectF(track.topLeft(), QSizeF(track.width() * done, track.height())), track.height() / 2,
                          track.height() / 2);
    p.fillPath(filled, HistoryPaint::color(DS::Color::accent));
  });
  bar_->setFixedHeight(6);
  column->addWidget(bar_);
  limitation_ = new DSClampedLabel(QString(), DS::Font::system(10.5), DS::System::tertiaryLabel, 2);
  column->addWidget(limitation_);

  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(8);
  jump_ = actionButton(QString(), false);
  history_ = actionButton(QStringLiteral("历史明细"), false);
  stop_ = actionButton(QStringLiteral("停止"), false);
  retry_ = actionButton(QStringLiteral("重试"), true);
  buttons->addWidget(jump_);
  buttons->addWidget(history_);
  buttons->addStretch(1);
  buttons->addWidget(stop_);
  buttons->addWidget(retry_);
  column->addLayout(buttons);

  connect(jump_, &QPushButton::clicked, this, [this] {
    // The kind is looked up at the click, so a refilled row jumps for its present job; a kind with
    // no workspace does nothing.
    if (const auto tab = BackgroundTaskKinds::targetTab(item_.kind); tab && actions_.jump) actions_.jump(*tab);
  });
  connect(history_, &QPushButton::clicked, this, [this] {
    if (actions_.openHistory) actions_.openHistory();
  });
  connect(stop_, &QPushButton::clicked, this, [this] {
    if (actions_.stop) actions_.stop(item_);
  });
  connect(retry_, &QPushButton::clicked, this, [this] {
    if (actions_.retry) actions_.retry(item_);
  });
  connect(&Appearance::shared(), &Appearance::changed, this, qOverload<>(&QWidget::update));
  setItem(item);
}

// Sets visibility both ways on each call, because a reused row may still show a button or bar of
// the job's earlier state.
void NativeTaskCenterRow::setItem(const UnifiedTaskItem& item) {
  // Stored first: showsProgress() below and the painters read item_, not the argument.
  item_ = item;
  title_->setText(item.title);
  const qreal pillWidth = HistoryPaint::textWidth(item.pillText(), pillFont()) + 14;
  // A text 30.2 wide gives 44.2, rounded up to 45, plus 1: the box is 46 wide.
  pill_->setFixedSize(static_cast<int>(std::ceil(pillWidth)) + 1, 18);
  detail_->setText(item.detail);
  detail_->setVisible(!item.detail.isEmpty());
  bar_->setVisible(showsProgress());
  // Drawn even when empty: the row keeps its shape.
  limitation_->setText(item.honestLimitation);
  limitation_->setMinimumHeight(static_cast<int>(std::ceil(DSClampedLabel::height(1, limitation_->font()))));
  const std::optional<NativeTab> tab = BackgroundTaskKinds::targetTab(item.kind);
  jump_->setVisible(tab.has_value());
  if (tab) jump_->setText(QStringLiteral("前往") + NativeTabs::title(*tab));
  history_->setVisible(!item.opId.isEmpty());
  stop_->setVisible(item.canCancel);
  retry_->setVisible(item.canRetry);
  setAccessibleName(item.title);
  setAccessibleDescription(item.pillText());
  icon_->setSymbol(BackgroundTaskKinds::icon(item.kind));
  icon_->setTone(NativeTaskCenterPopover::statusColor(item.status));
  // A change of status colour or progress may leave both boxes the same size, so the repaint is
  // asked for outright.
  for (QWidget* w : {pill_, bar_}) w->update();
  update();
}

std::vector<DSPillButton*> NativeTaskCenterRow::shownButtons() const {
  std::vector<DSPillButton*> out;
  for (DSPillButton* b : {jump_, history_, stop_, retry_}) {
    // isHidden() reads the button's own flag; isVisible() would be false for all of them while the
    // popover is closed.
    if (!b->isHidden()) out.push_back(b);
  }
  return out;
}

bool NativeTaskCenterRow::showsProgress() const { return item_.isRunning() && item_.fraction.has_value(); }

void NativeTaskCenterRow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath card;
  // Inset by half a pixel so that the outline, 1 wide, stays inside the widget.
  card.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
  p.fillPath(card, HistoryPaint::color(DS::Color::subtleFill));
  p.setPen(QPen(HistoryPaint::color(DS::Color::hairline), 1));
  p.drawPath(card);
}
