/*
 * Paints a veil from a blurred snapshot, a material wash and a tint, leaving a rounded hole clear.
 * Showing the widget takes a snapshot and starts the refresh timer, but only if a source was set
 * before; hiding stops the timer. The setters store their value and ask for a repaint, and
 * paintEvent combines the results.
 */
#include "WheelFocusVeil.h"

#include "design/DSImageBlur.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

// The materials the blurred copy is washed with: a dark heads-up grey and a light popover white.
QColor material(const AppWheelTheme& theme) {
  return theme.isDark() ? QColor::fromRgbF(0.11f, 0.11f, 0.12f, 0.55f) : QColor::fromRgbF(0.96f, 0.96f, 0.96f, 0.5f);
}

}  // namespace

WheelFocusVeil::WheelFocusVeil(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  fade_.setDuration(200);
  connect(&fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { setAlpha(v.toReal()); });
  apply(theme_, false);
  refresh_.setInterval(kRefreshMs);
  connect(&refresh_, &QTimer::timeout, this, &WheelFocusVeil::refreshBackdrop);
}

void WheelFocusVeil::setSnapshotSource(SnapshotSource source) { source_ = std::move(source); }

void WheelFocusVeil::refreshBackdrop() {
  // One refresh at a time, and none from inside a paint; a refused snapshot keeps the last.
  if (!source_ || refreshing_ || paintingActive()) return;
  // The flag is up only while the source runs, so a call that comes back here from within it
  // returns at once.
  refreshing_ = true;
  const QImage snapshot = source_(kSnapshotScale);
  refreshing_ = false;
  if (snapshot.isNull()) return;
  ++refreshes_;
  setBackdrop(snapshot);
}

void WheelFocusVeil::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  refreshBackdrop();
  if (source_) refresh_.start();
}

void WheelFocusVeil::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  refresh_.stop();
}

bool WheelFocusVeil::canDraw(const QRectF& rect) {
  if (rect.isNull()) return false;
  const auto finite = [](qreal v) { return std::isfinite(v); };
  if (!finite(rect.x()) || !finite(rect.y()) || !finite(rect.width()) || !finite(rect.height())) return false;
  if (!(rect.width() > 0) || !(rect.height() > 0)) return false;
  // Comparing the edges also catches a size lost to rounding: at x = 1e300 a width of 10 leaves
  // right equal to left.
  return finite(rect.right()) && finite(rect.bottom()) && rect.right() > rect.left() && rect.bottom() > rect.top();
}

void WheelFocusVeil::setBackdrop(const QImage& snapshot) {
  blurred_ = DSImageBlur::gaussian(snapshot, kBlurSigma);
  update();
}

void WheelFocusVeil::setHoleRect(const QRectF& rect) {
  hole_ = rect;
  update();
}

void WheelFocusVeil::setAlpha(qreal alpha) {
  alpha_ = alpha;
  update();
}

// Without animation alpha_ keeps its value, so the veil stays at 0 after construction. A fade
// starts from the current alpha, so interrupting one causes no jump.
void WheelFocusVeil::apply(const AppWheelTheme& theme, bool animated) {
  theme_ = theme;
  if (animated) {
    fade_.stop();
    fade_.setStartValue(alpha_);
    fade_.setEndValue(targetAlpha());
    fade_.start();
  }
  update();
}

void WheelFocusVeil::paintEvent(QPaintEvent*) {
  const QRectF bounds(rect());
  if (!canDraw(bounds) || alpha_ <= 0) return;
  QPainterPath veil;
  // A point in the hole lies inside two shapes, which odd-even filling counts as outside.
  veil.setFillRule(Qt::OddEvenFill);
  veil.addRect(bounds);
  if (canDraw(hole_)) {
    const qreal r = holeRadius(hole_);
    veil.addRoundedRect(hole_, r, r);
  }
  QPainter p(this);
  p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
  p.setOpacity(alpha_);
  p.setClipPath(veil);
  if (!blurred_.isNull()) {
    p.save();
    // The two opacities multiply: halfway through a dark fade to 1, 0.5 × 0.58 gives 0.29. The
    // restore below returns to plain alpha_ for the tint.
    p.setOpacity(alpha_ * blurAlpha(theme_));
    p.drawImage(bounds, blurred_);
    p.fillRect(bounds, material(theme_));
    p.restore();
  }
  p.fillRect(bounds, theme_.veilTint());
}
