/*
 * Draws a row of step dots and turns a click or an accessible press into dotClicked. It never
 * changes step by itself: the owner answers the signal with setCurrent, which records the old and
 * new step and moves progress_ from 0 to 1. Widths, colours and hit areas are all computed from
 * those three values, so they agree in each frame of the change.
 */
#include "OnboardingStepDots.h"

#include "NativeOnboardingCatalog.h"

#include "design/Appearance.h"
#include "design/DS.h"
#include "design/DSAccessibleItems.h"

#include <QMouseEvent>
#include <QPainter>

namespace {
constexpr qreal kHeight = 7;
constexpr qreal kNarrow = 7;
constexpr qreal kWide = 18;
constexpr qreal kSpacing = 6;
constexpr int kDurationMs = 160;

QColor mix(const QColor& a, const QColor& b, qreal t) {
  return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
                          a.blueF() + (b.blueF() - a.blueF()) * t, a.alphaF() + (b.alphaF() - a.alphaF()) * t);
}
}  // namespace

OnboardingStepDots::OnboardingStepDots(QWidget* parent) : QWidget(parent) {
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setAccessibleName(QStringLiteral("新手引导步骤"));
  // Each dot its own button: named by its step, the current one selected, a press jumps there.
  DSAccessibleItems::install(this, QAccessible::Grouping, [this] {
    // step.id doubles as the zero-based dot index, so the catalogue's ids must match the painting
    // order. The margins repeat those in mouseReleaseEvent to keep both kinds of target the same.
    std::vector<DSAccessibleItems::Item> items;
    for (const auto& step : NativeOnboardingCatalog::steps()) {
      const int index = step.id;
      items.push_back({.name = QStringLiteral("跳转到第 %1 步：%2").arg(index + 1).arg(step.title),
                       .rect = dotRect(index).adjusted(-kSpacing / 2, -5, kSpacing / 2, 5).toAlignedRect(),
                       .selected = index == current_,
                       .press = [this, index] { emit dotClicked(index); }});
    }
    return items;
  });
  animation_.setDuration(kDurationMs);
  animation_.setEasingCurve(QEasingCurve::InOutQuad);
  animation_.setStartValue(0.0);
  animation_.setEndValue(1.0);
  connect(&animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    progress_ = v.toReal();
    update();
  });
  // Colours are resolved in paintEvent, so a repaint is enough to follow a new appearance.
  connect(&Appearance::shared(), &Appearance::changed, this, [this] { update(); });
}

void OnboardingStepDots::setCurrent(int page, bool animated) {
  // A repeated call must not get through: it would set previous_ to current_ and cut a running
  // change short.
  if (page == current_) return;
  previous_ = current_;
  current_ = page;
  // A change still running is dropped; the next one starts with the dot just left at its full
  // width, even if it was only half widened.
  animation_.stop();
  if (animated) {
    progress_ = 0;
    animation_.start();
  } else {
    progress_ = 1;
  }
  update();
}

// Halfway from step 0 to step 2, dots 0 and 2 are both 7 + 11 * 0.5 = 12.5 wide, while the others
// stay at 7.
qreal OnboardingStepDots::widthOf(int index) const {
  const qreal from = index == previous_ ? kWide : kNarrow;
  const qreal to = index == current_ ? kWide : kNarrow;
  return from + (to - from) * progress_;
}

// Sums the dots to the left, so a dot slides as those change width. At rest on step 0, dot 1
// starts at 18 + 6 = 24 and dot 2 at 24 + 13 = 37.
QRectF OnboardingStepDots::dotRect(int index) const {
  qreal x = 0;
  for (int i = 0; i < index; ++i) x += widthOf(i) + kSpacing;
  return {x, (height() - kHeight) / 2, widthOf(index), kHeight};
}

// One wide dot and the rest narrow; this also holds during a change, because one dot loses what
// the other gains.
QSize OnboardingStepDots::sizeHint() const {
  return {int(kWide + (NativeOnboardingCatalog::kPageCount - 1) * (kNarrow + kSpacing)), 18};
}

void OnboardingStepDots::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  QColor idle = DS::System::tertiaryLabel.current();
  idle.setAlphaF(idle.alphaF() * 0.32);
  const QColor accent = DS::Color::accent.current();
  for (int i = 0; i < NativeOnboardingCatalog::kPageCount; ++i) {
    const qreal from = i == previous_ ? 1 : 0;
    const qreal to = i == current_ ? 1 : 0;
    p.setBrush(mix(idle, accent, from + (to - from) * progress_));
    const QRectF r = dotRect(i);
    p.drawRoundedRect(r, kHeight / 2, kHeight / 2);
  }
}

void OnboardingStepDots::mouseReleaseEvent(QMouseEvent* event) {
  // Neighbouring areas meet in the middle of the gap, 3 px from each dot. On a shared edge the
  // left dot wins, since the loop returns at the first hit.
  for (int i = 0; i < NativeOnboardingCatalog::kPageCount; ++i) {
    // A little room around each small dot, within the spacing.
    if (dotRect(i).adjusted(-kSpacing / 2, -5, kSpacing / 2, 5).contains(event->position())) {
      emit dotClicked(i);
      return;
    }
  }
}
