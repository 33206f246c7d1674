/*
 * Builds the offset card and keeps its direction, quick buttons and wheels in agreement. Each of
 * these inputs calls set with all four values, taking those it does not change from the fields.
 * set writes them through setValues and then emits valuesChanged. The amounts carry no sign: the
 * direction flag alone tells earlier from later.
 */
#include "NativeOffsetWheelCard.h"

#include "HistoryPaint.h"
#include "NativeDurationWheel.h"

#include "design/Appearance.h"
#include "design/DS.h"
#include "design/DSFocusRing.h"
#include "design/DSInk.h"
#include "design/DSSegmentedControl.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

using HistoryPaint::color;
using HistoryPaint::withAlpha;

struct Quick {
  const char* title;
  bool earlier;
  int days, hours, minutes;
};
// A quick setting replaces the whole offset and adds nothing to it: after 3 hours, \"+1 天\" gives
// 1 day and 0 hours, and pressing it again changes nothing. The last entry also turns the
// direction back to later. quick_ in the header has five places, so a further entry needs a larger
// array there.
constexpr std::array<Quick, 5> kQuick{Quick{"+1 小时", false, 0, 1, 0}, Quick{"−1 小时", true, 0, 1, 0},
                                      Quick{"+1 天", false, 1, 0, 0}, Quick{"+7 天", false, 7, 0, 0},
                                      Quick{"归零", false, 0, 0, 0}};

// A quick-set button: its title on a faint capsule.
class QuickButton : public QPushButton {
 public:
  explicit QuickButton(const QString& title) : QPushButton(title) {
    setFixedHeight(26);
    setFocusPolicy(Qt::TabFocus);  // reached with Tab, never taken by a click
    setAutoDefault(false);
    DSFocusRing::setShape(this, DSFocusRing::kCapsule);
    setCursor(Qt::PointingHandCursor);
    setFont(DS::Font::system(10, QFont::Medium));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor primary = color(DS::System::label);
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(primary, isDown() ? 0.09 : 0.05));
    p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    p.setPen(primary);
    p.setFont(font());
    p.drawText(rect(), Qt::AlignCenter, text());
  }
};

QLabel* label(const QString& text, qreal size, QFont::Weight weight, const DynamicColor& tone) {
  // Has no parent yet; the layout it is added to gives it one.
  auto* l = new QLabel(text);
  l->setFont(DS::Font::system(size, weight));
  DSInk::set(l, tone);
  return l;
}

}  // namespace

NativeOffsetWheelCard::NativeOffsetWheelCard(QWidget* parent)
    : QWidget(parent),
      direction_(new DSSegmentedControl(QVariantList{false, true}, [](const QVariant& v) {
        return v.toBool() ? QStringLiteral("提前") : QStringLiteral("延后");
      })),
      summary_(label(QString(), 10.5, QFont::Medium, DS::System::secondaryLabel)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(16, 16, 16, 16);
  column->setSpacing(14);

  auto* directionRow = new QHBoxLayout;
  directionRow->setSpacing(12);
  directionRow->addWidget(label(QStringLiteral("平移方向"), 10.5, QFont::DemiBold, DS::System::secondaryLabel));
  direction_->setControlHeight(26);
  direction_->setEqualWidth(true);
  direction_->setAccentSelection(false);
  direction_->setAccessibilityLabel(QStringLiteral("平移方向"));
  direction_->setFixedWidth(132);
  // Set before the connection below: the handler ends in setValues, which uses the wheels, and
  // those do not exist yet.
  direction_->setSelection(false);
  directionRow->addWidget(direction_);
  directionRow->addSpacing(8);
  directionRow->addStretch(1);
  summary_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  summary_->setMinimumWidth(60);
  directionRow->addWidget(summary_, 1);
  column->addLayout(directionRow);
  connect(direction_, &DSSegmentedControl::selectionChanged, this,
          [this](const QVariant& v) { set(v.toBool(), days_, hours_, minutes_); });

  auto* quickRow = new QHBoxLayout;
  quickRow->setSpacing(8);
  for (std::size_t i = 0; i < kQuick.size(); ++i) {
    // Copied, so that the click handler keeps its own values after the loop has moved on.
    const Quick q = kQuick[i];
    quick_[i] = new QuickButton(QString::fromUtf8(q.title));
    quickRow->addWidget(quick_[i], 1);
    connect(quick_[i], &QPushButton::clicked, this, [this, q] { set(q.earlier, q.days, q.hours, q.minutes); });
  }
  column->addLayout(quickRow);

  auto* wheelRow = new QHBoxLayout;
  wheelRow->setSpacing(16);
  wheelRow->addStretch();
  // The wheels do not carry into each other: at 59 the minutes stop and the hours stay as they
  // are. The largest offset they reach is 365 days, 23 hours and 59 minutes.
  wheels_ = {new NativeDurationWheel(QStringLiteral("天"), 0, 365), new NativeDurationWheel(QStringLiteral("小时"), 0, 23),
             new NativeDurationWheel(QStringLiteral("分钟"), 0, 59)};
  for (auto* wheel : wheels_) wheelRow->addWidget(wheel);
  wheelRow->addStretch();
  column->addLayout(wheelRow);
  connect(wheels_[0], &NativeDurationWheel::valueChanged, this, [this](int v) { set(earlier_, v, hours_, minutes_); });
  connect(wheels_[1], &NativeDurationWheel::valueChanged, this, [this](int v) { set(earlier_, days_, v, minutes_); });
  connect(wheels_[2], &NativeDurationWheel::valueChanged, this, [this](int v) { set(earlier_, days_, hours_, v); });

  column->addWidget(label(QStringLiteral("保持照片原有时间间隔，整体顺移。"), 9.5, QFont::Normal, DS::System::tertiaryLabel));
  connect(&Appearance::shared(), &Appearance::changed, this, [this] { update(); });
  setSummary(QStringLiteral("未设置偏移"), true);
}

void NativeOffsetWheelCard::setValues(bool earlier, int days, int hours, int minutes) {
  // The fields change before the controls, so a handler that runs during the updates below
  // combines new values and not old ones. Nothing is clamped here.
  earlier_ = earlier;
  days_ = days;
  hours_ = hours;
  minutes_ = minutes;
  direction_->setSelection(earlier);
  wheels_[0]->setValue(days);
  wheels_[1]->setValue(hours);
  wheels_[2]->setValue(minutes);
}

void NativeOffsetWheelCard::set(bool earlier, int days, int hours, int minutes) {
  // Comes last, so a receiver that asks the card finds the new values. A wheel that started the
  // change already holds its number, and its setValue returned at once.
  setValues(earlier, days, hours, minutes);
  emit valuesChanged(earlier, days, hours, minutes);
}

void NativeOffsetWheelCard::setSummary(const QString& summary, bool isNeutral) {
  const QString text = isNeutral ? QStringLiteral("未设置偏移") : summary;
  // The font must be set before the text is shortened, because the elision measures with the
  // label's current font.
  summary_->setFont(DS::Font::system(10.5, isNeutral ? QFont::Normal : QFont::Medium));
  DSInk::set(summary_, isNeutral ? DS::System::tertiaryLabel : DS::System::secondaryLabel);
  summary_->setText(summary_->fontMetrics().elidedText(text, Qt::ElideMiddle, 220));
  summary_->setToolTip(text);
}

// The label's own text may have been shortened to 220 points; the tooltip keeps it whole.
QString NativeOffsetWheelCard::summaryText() const { return summary_->toolTip(); }

QPushButton* NativeOffsetWheelCard::quickButton(const QString& title) const {
  for (auto* b : quick_) {
    // The text must match exactly, including the minus sign of \"−1 小时\", which is not a hyphen;
    // otherwise the result is null.
    if (b->text() == title) return b;
  }
  return nullptr;
}

void NativeOffsetWheelCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(withAlpha(color(DS::System::label), 0.025));
  p.drawRoundedRect(QRectF(rect()), 10, 10);
}
