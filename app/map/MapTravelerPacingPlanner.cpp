/*
 * Builds a complete leg plan from two coordinates, two altitudes and the reduced-motion flag. The
 * altitudes are made usable first, then the ground distance selects a transition kind, and that
 * kind selects the formulas for cruise altitude, walk time, dwell and tile wait. Walk times grow
 * with the screen spans covered on short legs and with the logarithm of the distance on longer
 * ones, so long legs do not take proportionally longer.
 */
#include "MapTravelerPacingPlanner.h"

#include "MapGeometry.h"

#include "mapcanvas/Geo.h"

#include <algorithm>
#include <cmath>

namespace {

double clampTo(double x, double lo, double hi) { return std::min(std::max(x, lo), hi); }

// Zero, negative, infinite and NaN values all take the fallback, so the clamps that follow get a
// usable number.
double positiveOr(double value, double fallback) { return std::isfinite(value) && value > 0 ? value : fallback; }

double projectedMeters(MapCoordinate from, MapCoordinate to, double ground) {
  const mapcanvas::MapPoint a = mapcanvas::mapPointFor({from.latitude, from.longitude});
  const mapcanvas::MapPoint b = mapcanvas::mapPointFor({to.latitude, to.longitude});
  const double points = std::hypot(a.x - b.x, a.y - b.y);
  const double meters = points * mapcanvas::metersPerMapPointAtLatitude((from.latitude + to.latitude) / 2);
  // The projected length is never reported shorter than the ground distance, which also stands in
  // when the projection gives no finite number.
  return std::isfinite(meters) && meters >= ground ? meters : ground;
}

}  // namespace

bool MapTravelerPacingPlanner::isValid(MapCoordinate c) {
  return mapcanvas::Coordinate{c.latitude, c.longitude}.isValid();
}

MapTravelerLegPlan MapTravelerPacingPlanner::plan(MapCoordinate from, MapCoordinate to, double currentAltitude,
                                                  double targetAltitude, bool reduceMotion) {
  using Kind = MapTravelerTransitionKind;
  MapTravelerLegPlan plan;
  const double target = clampTo(positiveOr(targetAltitude, 1800), 450, 25'000'000);
  plan.targetAltitude = target;
  // Without a usable current altitude the camera starts at the target altitude.
  plan.startAltitude = clampTo(positiveOr(currentAltitude, target), 450, 25'000'000);
  double d = 0;
  if (isValid(from) && isValid(to)) {
    const double km = MapGeometry::distanceKm(from, to);
    d = std::isnan(km) || km < 0 ? 0 : 1000 * km;
    plan.projectedDistanceMeters = projectedMeters(from, to, d);
  }
  plan.distanceMeters = d;
  const bool valid = isValid(from) && isValid(to);
  // Order matters, as each branch relies on the earlier ones having failed. A local walk must also
  // fit in 3.2 screen spans: at a target of 450 m a span is 517.5 m, so walks end at 1,656 m and a
  // 2,000 m leg glides. At 1,800 m the 3,500 m limit is reached first.
  if (!valid || d < 15) {
    plan.kind = Kind::zeroDistance;
  } else if (d <= 3500 && d / std::max(1.15 * target, 320.0) <= 3.2) {
    plan.kind = Kind::localWalk;
  } else if (d <= 45'000) {
    plan.kind = Kind::regionalGlide;
  } else {
    plan.kind = Kind::longHopTransition;
  }
  // Kilometres on a log scale; the floor of 1 keeps L from going negative for legs under a
  // kilometre.
  const double L = std::log10(std::max(d / 1000, 1.0));
  const double M = std::log10(std::max(d / 1000, 45.0));
  switch (plan.kind) {
    case Kind::zeroDistance:
      plan.cruiseAltitude = target;
      plan.dwellDuration = reduceMotion ? 0.75 : 1.05;
      plan.tileWaitTimeout = 0.85;
      break;
    case Kind::localWalk:
      plan.cruiseAltitude = std::max(target, std::min(1.25 * d, 14'000.0));
      plan.effectiveScreenSpans = d / std::max(1.15 * plan.cruiseAltitude, 320.0);
      // For 1,000 m at a target of 1,800 m, the cruise stays at 1,800 m, the leg covers about 0.48
      // spans, and the walk takes about 1.9 s.
      plan.walkDuration = reduceMotion ? clampTo(0.55 + 0.35 * plan.effectiveScreenSpans, 0.55, 1.2)
                                       : clampTo(1.35 + 1.15 * plan.effectiveScreenSpans, 1.5, 4.5);
      plan.dwellDuration = reduceMotion ? 0.9 : 1.25;
      plan.tileWaitTimeout = 0.95;
      break;
    case Kind::regionalGlide:
      plan.cruiseAltitude = std::min(std::max(1.45 * target, 1.75 * d), 260'000.0);
      plan.effectiveScreenSpans = d / std::max(1.15 * plan.cruiseAltitude, 400.0);
      // A 10 km leg has L = 1 and walks for 4.4 s, or 1.2 s with reduced motion.
      plan.walkDuration = reduceMotion ? clampTo(0.85 + 0.35 * L, 0.85, 1.5) : clampTo(2.35 + 2.05 * L, 2.8, 6.2);
      plan.dwellDuration = reduceMotion ? 1.0 : 1.35;
      plan.tileWaitTimeout = 1.45;
      break;
    case Kind::longHopTransition:
      plan.cruiseAltitude = clampTo(std::max(2.2 * target, 1.85 * d), 55'000, 18'000'000);
      plan.effectiveScreenSpans = d / std::max(1.15 * plan.cruiseAltitude, 1000.0);
      // A 100 km leg has M = 2 and walks for 5.05 s, or 1.3 s with reduced motion.
      plan.walkDuration = reduceMotion ? clampTo(0.9 + 0.2 * M, 0.95, 1.6) : clampTo(2.55 + 1.25 * M, 3.6, 7.4);
      plan.dwellDuration = reduceMotion ? 1.05 : 1.5;
      plan.tileWaitTimeout = 1.9;
      plan.pauseStrideInMidFlight = true;
      break;
  }
  // A zero-distance leg keeps its walk time and span fields at 0.
  if (plan.kind != Kind::zeroDistance) {
    plan.effectiveScreenSpansPerSecond = plan.effectiveScreenSpans / std::max(plan.walkDuration, 0.1);
  }
  return plan;
}
