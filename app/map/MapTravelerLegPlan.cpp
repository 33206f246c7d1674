/*
 * Converts transition kinds to and from their text names and computes the curves that shape a leg
 * from its progress. Camera altitude, camera centre and stride are pure functions of the plan and
 * the progress, so a frame can be evaluated without the ones before it.
 */
#include "MapTravelerLegPlan.h"

#include <algorithm>
#include <cmath>
#include <numbers>

QString MapTravelerTransition::rawValue(MapTravelerTransitionKind kind) {
  switch (kind) {
    case MapTravelerTransitionKind::zeroDistance: return QStringLiteral("zeroDistance");
    case MapTravelerTransitionKind::localWalk: return QStringLiteral("localWalk");
    case MapTravelerTransitionKind::regionalGlide: return QStringLiteral("regionalGlide");
    case MapTravelerTransitionKind::longHopTransition: return QStringLiteral("longHopTransition");
  }
  return {};
}

// Searches through rawValue(), so both directions share one set of names; text that matches none
// gives an empty optional.
std::optional<MapTravelerTransitionKind> MapTravelerTransition::fromRawValue(const QString& raw) {
  for (auto kind : {MapTravelerTransitionKind::zeroDistance, MapTravelerTransitionKind::localWalk,
                    MapTravelerTransitionKind::regionalGlide, MapTravelerTransitionKind::longHopTransition}) {
    if (rawValue(kind) == raw) return kind;
  }
  return std::nullopt;
}

namespace {
double unit(double x) { return std::isnan(x) ? 0 : std::clamp(x, 0.0, 1.0); }
}  // namespace

double MapTravelerLegPlan::smootherstep(double x) {
  x = unit(x);
  return x * x * x * (x * (6 * x - 15) + 10);
}

double MapTravelerLegPlan::cameraAltitude(double progress) const {
  const double t = unit(progress);
  const double e = smootherstep(t);
  const double a0 = std::max(startAltitude, 220.0);
  const double a1 = std::max(targetAltitude, 220.0);
  const double peak = std::max({cruiseAltitude, a0, a1});
  // Blending logarithms makes the zoom change by even ratios: halfway between 1,000 m and 4,000 m
  // is 2,000 m, not 2,500 m.
  const double base = (1 - e) * std::log(a0) + e * std::log(a1);
  const double s = std::sin(std::numbers::pi * t);
  // The squared sine is 0 at both ends, so the leg starts and ends on its own altitudes, and 1 at
  // the middle, where the sum becomes log(peak).
  const double lift = s * s * std::max(std::log(peak) - base, 0.0);
  return std::clamp(std::exp(base + lift), 220.0, 28'000'000.0);
}

double MapTravelerLegPlan::cameraCenterBlend(double progress) const {
  if (progress < 0) return 0;
  if (progress >= 1) return 1;
  return smootherstep(std::min(progress / 0.36, 1.0));
}

bool MapTravelerLegPlan::shouldAnimateStride(double progress, bool reduceMotion) const {
  if (reduceMotion || kind == MapTravelerTransitionKind::zeroDistance) return false;
  return progress < 1 && !(pauseStrideInMidFlight && progress > 0.14 && progress < 0.86);
}
