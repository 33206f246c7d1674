#include "DSShutterSparkBurstView.h"

#include "design/Appearance.h"

#include <QEasingCurve>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {
constexpr qreal kTwoPi = 6.283185307179586;

// A fast start and a long soft finish.
qreal flightEasing(qreal progress) {
  static const QEasingCurve curve = [] {
    QEasingCurve c(QEasingCurve::BezierSpline);
    c.addCubicBezierSegment(QPointF(0.16, 1), QPointF(0.3, 1), QPointF(1, 1));
    return c;
  }();
  return curve.valueForProgress(progress);
}

// 0, 1, 0.85, 0 at 0, 0.12, 0.55, 1.
qreal sparkOpacity(qreal u) {
  if (u <= 0.12) return u / 0.12;
  if (u <= 0.55) return 1 - 0.15 * (u - 0.12) / 0.43;
  return 0.85 * (1 - (u - 0.55) / 0.45);
}
}  // namespace

DSShutterSparkBurstView::DSShutterSparkBurstView(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_TranslucentBackground);
  setFocusPolicy(Qt::NoFocus);
  clock_.start();
  ticker_.setStartValue(0.0);
  ticker_.setEndValue(1.0);
  ticker_.setDuration(1000);
  ticker_.setLoopCount(-1);
  connect(&ticker_, &QVariantAnimation::valueChanged, this, [this] { tick(); });
}

void DSShutterSparkBurstView::setTriggerToken(int token) {
  if (token == lastToken_) return;
  lastToken_ = token;  // recorded even when nothing fires, so it is never replayed
  if (token < 1) return;
  fire(color_.resolve(Appearance::shared().isDark()), sparkCount_);
}

qreal DSShutterSparkBurstView::travel() const { return 0.42 * std::min(width(), height()); }

void DSShutterSparkBurstView::fire(const QColor& color, int count) {
  if (width() <= 1 || count <= 0) return;
  const qint64 now = clock_.elapsed();
  for (int i = 0; i < count; ++i) sparks_.push_back({qreal(i) / count * kTwoPi, color, now});
  if (ticker_.state() != QAbstractAnimation::Running) ticker_.start();
  update();
}

void DSShutterSparkBurstView::tick() {
  const qint64 now = clock_.elapsed();
  sparks_.removeIf([now](const Spark& s) { return now - s.startMs >= kLifetimeMs; });
  if (sparks_.isEmpty()) ticker_.stop();
  update();
}

void DSShutterSparkBurstView::paintEvent(QPaintEvent*) {
  if (sparks_.isEmpty()) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  const QPointF centre = QRectF(rect()).center();
  const qreal reach = travel();
  const qint64 now = clock_.elapsed();
  for (const Spark& s : sparks_) {
    const qreal elapsed = qreal(now - s.startMs) / kFlightMs;
    if (elapsed >= 1) continue;  // flown; removed shortly
    const qreal u = flightEasing(std::clamp(elapsed, 0.0, 1.0));
    p.save();
    p.translate(centre + reach * u * QPointF(std::cos(s.angle), std::sin(s.angle)));
    p.rotate(qRadiansToDegrees(s.angle));
    p.scale(1.15 + (0.15 - 1.15) * u, 1);
    p.setOpacity(sparkOpacity(u));
    p.setBrush(s.color);
    p.drawRoundedRect(QRectF(-7, -1.2, 14, 2.4), 1.2, 1.2);
    p.restore();
  }
}
