/*
 * Turns a description of a motion into an easing curve and a duration in whole milliseconds. A
 * spring is solved in closed form, sampled at equal steps over its settling time, and rebuilt from
 * positions and slopes as a Bézier spline that Qt can play. The two plain eases need one Bézier
 * segment each.
 */
#include "DSAnimation.h"

#include <QPointF>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {
constexpr qreal kTwoPi = 6.283185307179586;
// Qt 6.4's spline easing corrupts memory beyond ten segments; ten follow a spring closely.
constexpr int kSegments = 10;
}  // namespace

// Solves the damped oscillator for a start at rest at 0. Below a damping of 1 it swings past the
// target, at 1 and above it does not. The cases must stay apart, because omegaD and root both
// become 0 at exactly 1 and would be divided by. The floor on the response keeps omega finite.
qreal DSAnimation::springPosition(qreal response, qreal dampingFraction, qreal t) {
  const qreal omega = kTwoPi / std::max(response, 0.001);
  const qreal zeta = std::max(dampingFraction, 0.0);
  if (zeta < 1.0) {
    const qreal omegaD = omega * std::sqrt(1.0 - zeta * zeta);
    return 1.0 - std::exp(-zeta * omega * t) * (std::cos(omegaD * t) + zeta * omega / omegaD * std::sin(omegaD * t));
  }
  if (zeta == 1.0) return 1.0 - std::exp(-omega * t) * (1.0 + omega * t);
  const qreal root = omega * std::sqrt(zeta * zeta - 1.0);
  const qreal r1 = -zeta * omega + root;
  const qreal r2 = -zeta * omega - root;
  return 1.0 - (r2 * std::exp(r1 * t) - r1 * std::exp(r2 * t)) / (r2 - r1);
}

qreal DSAnimation::springSettleTime(qreal response, qreal dampingFraction) {
  const qreal omega = kTwoPi / std::max(response, 0.001);
  // The lower bound keeps the duration finite for a spring without damping. Response 0.5 with
  // damping 0.8 gives 6.9 / (0.8 * 12.57), about 0.69 s.
  const qreal zeta = std::clamp(dampingFraction, 0.05, 1.0);
  return 6.9 / (zeta * omega);  // e^-6.9 ≈ 0.001
}

DSAnimation DSAnimation::spring(qreal response, qreal dampingFraction) {
  const qreal duration = springSettleTime(response, dampingFraction);
  // The oscillator sampled into a cubic spline; the slope at each sample gives the control
  // points (Hermite to Bézier), and the last point is pinned to (1, 1).
  std::vector<QPointF> pts(kSegments + 1);
  std::vector<qreal> slope(kSegments + 1);
  const qreal dt = duration / kSegments;
  for (int i = 0; i <= kSegments; ++i) {
    const qreal t = i * dt;
    pts[i] = QPointF(qreal(i) / kSegments, i == kSegments ? 1.0 : springPosition(response, dampingFraction, t));
    const qreal h = dt * 1e-3;
    // A central difference, except at t = 0, where the earlier point is clamped to 0 and the
    // distance is h instead of 2h.
    const qreal d = (springPosition(response, dampingFraction, t + h) - springPosition(response, dampingFraction, std::max(0.0, t - h))) /
                    (t > 0 ? 2 * h : h);
    slope[i] = d * duration;  // per unit of progress
  }
  // Ends the motion at rest; the pinned end point would otherwise be reached with some speed left
  // over.
  slope[kSegments] = 0;
  QEasingCurve curve(QEasingCurve::BezierSpline);
  const qreal step = 1.0 / kSegments;
  for (int i = 0; i < kSegments; ++i) {
    // Control points a third of a step from each end make x advance evenly within the segment, so
    // y follows the Hermite cubic. Values above 1 are kept, which preserves the overshoot.
    const QPointF c1(pts[i].x() + step / 3, pts[i].y() + slope[i] * step / 3);
    const QPointF c2(pts[i + 1].x() - step / 3, pts[i + 1].y() - slope[i + 1] * step / 3);
    curve.addCubicBezierSegment(c1, c2, pts[i + 1]);
  }
  return DSAnimation(curve, int(std::lround(duration * 1000)));
}

DSAnimation DSAnimation::easeOut(qreal seconds) {
  QEasingCurve curve(QEasingCurve::BezierSpline);  // the standard ease-out, (0, 0, 0.58, 1)
  curve.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
  return DSAnimation(curve, int(std::lround(seconds * 1000)));
}

DSAnimation DSAnimation::easeInOut(qreal seconds) {
  QEasingCurve curve(QEasingCurve::BezierSpline);  // the standard ease-in-out, (0.42, 0, 0.58, 1)
  curve.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
  return DSAnimation(curve, int(std::lround(seconds * 1000)));
}
