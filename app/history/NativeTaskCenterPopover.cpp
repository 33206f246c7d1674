#include "NativeTaskCenterPopover.h"

#include "HistoryPaint.h"
#include "NativeTaskCenterStore.h"
#include "PaintedRowList.h"

#include "design/Appearance.h"
#include "design/DS.h"
#include "design/DSHairline.h"
#include "design/SymbolRegistry.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int kWidth = 430;
constexpr qreal kActionHeight = 23;
const QFont& actionFont() {
  static const QFont font = DS::Font::system(11, QFont::Medium);
  return font;
}

}  // namespace

NativeTaskCenterPopover::NativeTaskCenterPopover(NativeTaskCenterStore& store, std::function<void(NativeTab)> onJumpTab,
                                                 std::function<void()> onOpenHistory, QWidget* parent)
    : QWidget(parent, Qt::Popup),
      store_(store),
      onJumpTab_(std::move(onJumpTab)),
      onOpenHistory_(std::move(onOpenHistory)) {
  // A click on the toolbar button while the popover is open only closes it.
  setAttribute(Qt::WA_NoMouseReplay);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* header = new QWidget;
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(14, 10, 14, 10);
  auto* title = new QLabel(QStringLiteral("统一任务中心"));
  title->setFont(DS::Font::system(13.5, QFont::DemiBold));
  row->addSpacing(20);
  row->addWidget(title);
  row->addStretch();
  history_ = new QPushButton(QStringLiteral("操作记录"));
  history_->setFlat(true);
  history_->setFont(DS::Font::system(11.5));
  history_->setFocusPolicy(Qt::NoFocus);
  history_->setCursor(Qt::PointingHandCursor);
  refresh_ = new QPushButton;
  refresh_->setFlat(true);
  refresh_->setFocusPolicy(Qt::NoFocus);
  refresh_->setIcon(QIcon(SymbolRegistry::pixmap(QStringLiteral("arrow.clockwise"), 14, HistoryPaint::color(DS::System::label))));
  refresh_->setToolTip(QStringLiteral("刷新"));
  row->addWidget(history_);
  row->addWidget(refresh_);
  column->addWidget(header);
  column->addWidget(new DSHairline);

  body_ = new QStackedWidget;
  auto* empty = new QLabel(QStringLiteral("当前没有运行中或近期后台任务"));
  empty->setAlignment(Qt::AlignCenter);
  empty->setFont(DS::Font::system(12));
  empty->setFixedSize(400, 150);
  body_->addWidget(empty);
  list_ = new PaintedRowList(kRowHeight, kRowSpacing,
                             {.rowCount = [this] { return int(store_.tasks().size()); },
                              .paintRow = [this](QPainter& p, int r, const QRectF& rect, bool) { paintRow(p, r, rect); },
                              .clicked =
                                  [this](int r, const QPointF& point) {
                                    for (const Action& action : actions(r, list_->rowRect(r).size())) {
                                      if (action.rect.contains(point)) return action.run();
                                    }
                                  }});
  body_->addWidget(list_);
  column->addWidget(body_);

  connect(history_, &QPushButton::clicked, this, [this] {
    store_.setPopoverOpen(false);
    if (onOpenHistory_) onOpenHistory_();
  });
  connect(refresh_, &QPushButton::clicked, this, [this] { store_.refreshOnce(); });
  connect(&store_, &NativeTaskCenterStore::changed, this, &NativeTaskCenterPopover::sync);
  connect(&Appearance::shared(), &Appearance::changed, this, [this] { update(); });
  sync();
}

DynamicColor NativeTaskCenterPopover::statusColor(const QString& status) {
  if (status == QLatin1String("running")) return DS::Color::accent;
  if (status == QLatin1String("failed")) return DS::Color::danger;
  if (status == QLatin1String("cancelled")) return DS::System::orange;
  if (status == QLatin1String("undone")) return DS::System::secondaryLabel;
  return DS::Color::success;
}

int NativeTaskCenterPopover::listHeight(int count) { return std::min(count * 114 + 28, 420); }

bool NativeTaskCenterPopover::showsEmpty() const { return body_->currentIndex() == 0; }

void NativeTaskCenterPopover::sync() {
  refresh_->setEnabled(!store_.isRefreshing());
  const int count = int(store_.tasks().size());
  body_->setCurrentIndex(count == 0 ? 0 : 1);
  if (count == 0) {
    body_->setFixedSize(400, 150);
  } else {
    body_->setFixedSize(kWidth, listHeight(count));
  }
  list_->reload();
  adjustSize();
}

std::vector<NativeTaskCenterPopover::Action> NativeTaskCenterPopover::actions(int row, const QSizeF& size) const {
  std::vector<Action> out;
  if (row < 0 || row >= int(store_.tasks().size())) return out;
  const UnifiedTaskItem item = store_.tasks()[size_t(row)];
  const qreal y = size.height() - 10 - kActionHeight;
  const auto width = [](const QString& t) { return HistoryPaint::textWidth(t, actionFont()) + 24; };
  qreal x = 10;
  if (const auto tab = BackgroundTaskKinds::targetTab(item.kind)) {
    const QString title = QStringLiteral("前往") + NativeTabs::title(*tab);
    out.push_back({title, QRectF(x, y, width(title), kActionHeight), [this, tab = *tab] {
                     store_.setPopoverOpen(false);
                     if (onJumpTab_) onJumpTab_(tab);
                   }});
    x += out.back().rect.width() + 8;
  }
  if (!item.opId.isEmpty()) {
    const QString title = QStringLiteral("历史明细");
    out.push_back({title, QRectF(x, y, width(title), kActionHeight), [this] {
                     store_.setPopoverOpen(false);
                     if (onOpenHistory_) onOpenHistory_();
                   }});
  }
  qreal right = size.width() - 10;
  std::vector<Action> trailing;
  if (item.canRetry) {
    const QString title = QStringLiteral("重试");
    trailing.push_back({title, QRectF(right - width(title), y, width(title), kActionHeight), [this, item] { store_.retryTask(item); }});
    right -= width(title) + 8;
  }
  if (item.canCancel) {
    const QString title = QStringLiteral("停止");
    trailing.push_back({title, QRectF(right - width(title), y, width(title), kActionHeight), [this, item] { store_.cancelTask(item); }});
  }
  out.insert(out.end(), trailing.rbegin(), trailing.rend());
  return out;
}

void NativeTaskCenterPopover::paintRow(QPainter& p, int row, const QRectF& r) {
  const UnifiedTaskItem& item = store_.tasks()[size_t(row)];
  QPainterPath card;
  card.addRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
  p.fillPath(card, HistoryPaint::color(DS::Color::subtleFill));
  p.setPen(QPen(HistoryPaint::color(DS::Color::hairline), 1));
  p.drawPath(card);
  const QColor status = HistoryPaint::color(statusColor(item.status));
  const qreal x = r.left() + 10;
  const qreal w = r.width() - 20;
  HistoryPaint::symbol(p, QRectF(x, r.top() + 10, 14, 14), BackgroundTaskKinds::icon(item.kind), status);
  const QRectF pill =
      HistoryPaint::pill(p, r.right() - 10, r.top() + 17, item.pillText(), DS::Font::system(10.5, QFont::Medium), status, true);
  HistoryPaint::text(p, QPointF(x + 21, r.top() + 17), item.title, DS::Font::system(12.5, QFont::DemiBold),
                     HistoryPaint::color(DS::System::label), pill.left() - x - 28);
  qreal y = r.top() + 36;
  if (!item.detail.isEmpty()) {
    HistoryPaint::text(p, QPointF(x, y), item.detail, DS::Font::system(11.5), HistoryPaint::color(DS::System::secondaryLabel), w);
    y += 15;
  }
  if (item.isRunning() && item.fraction) {
    const QRectF track(x, y - 2, w, 4);
    QPainterPath trackPath;
    trackPath.addRoundedRect(track, 2, 2);
    p.fillPath(trackPath, HistoryPaint::color(DS::Color::hairline));
    QPainterPath done;
    done.addRoundedRect(QRectF(track.left(), track.top(), track.width() * std::clamp(*item.fraction, 0.0, 1.0), 4), 2, 2);
    p.fillPath(done, HistoryPaint::color(DS::Color::accent));
    y += 10;
  }
  HistoryPaint::text(p, QPointF(x, y), item.honestLimitation, DS::Font::system(10.5), HistoryPaint::color(DS::System::tertiaryLabel),
                     w);
  for (const Action& action : actions(row, r.size())) {
    const QRectF a = action.rect.translated(r.topLeft());
    QPainterPath capsule;
    capsule.addRoundedRect(a, a.height() / 2, a.height() / 2);
    const bool primary = action.title == QStringLiteral("重试");
    if (primary) {
      p.fillPath(capsule, HistoryPaint::color(DS::Color::accent));
    } else {
      p.fillPath(capsule, HistoryPaint::color(DS::Color::controlFill));
      p.setPen(QPen(HistoryPaint::color(DS::Color::hairline), 1));
      p.drawPath(capsule);
    }
    const qreal tw = HistoryPaint::textWidth(action.title, actionFont());
    HistoryPaint::text(p, QPointF(a.center().x() - tw / 2, a.center().y()), action.title, actionFont(),
                       primary ? QColor(Qt::white) : HistoryPaint::color(DS::System::label), tw + 1);
  }
}

void NativeTaskCenterPopover::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.fillRect(rect(), HistoryPaint::color(DS::Color::cardFill));
  HistoryPaint::symbol(p, QRectF(14, 13, 16, 16), QStringLiteral("list.bullet.clipboard"), HistoryPaint::color(DS::System::label));
  if (showsEmpty()) {
    const QRectF area = body_->geometry();
    HistoryPaint::symbol(p, QRectF(area.center().x() - 12, area.center().y() - 34, 24, 24), QStringLiteral("checkmark.circle"),
                         HistoryPaint::color(DS::System::secondaryLabel));
  }
}

void NativeTaskCenterPopover::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // Dismissed from outside (a click elsewhere): the store closes too.
  if (store_.isPopoverPresented()) store_.setPopoverOpen(false);
}
