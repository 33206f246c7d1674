#pragma once

#include <QString>

#include <optional>

// How far one playback leg goes, which decides how it is walked and filmed.
enum class MapTravelerTransitionKind { zeroDistance, localWalk, regionalGlide, longHopTransition };

namespace MapTravelerTransition {
// "zeroDistance", "localWalk", "regionalGlide", "longHopTransition".
QString rawValue(MapTravelerTransitionKind kind);
std::optional<MapTravelerTransitionKind> fromRawValue(const QString& raw);
}  // namespace MapTravelerTransition

// The pacing of one leg (distances and altitudes in metres, times in seconds) and the curves the
// walker reads on every frame. The two screen-span fields only describe the leg.
struct MapTravelerLegPlan {
  MapTravelerTransitionKind kind = MapTravelerTransitionKind::zeroDistance;
  double distanceMeters = 0;
  double projectedDistanceMeters = 0;
  double walkDuration = 0;
  double startAltitude = 0;
  double cruiseAltitude = 0;
  double targetAltitude = 0;
  double dwellDuration = 0;
  double tileWaitTimeout = 0;
  bool pauseStrideInMidFlight = false;
  double effectiveScreenSpans = 0;
  double effectiveScreenSpansPerSecond = 0;

  bool operator==(const MapTravelerLegPlan&) const = default;

  // 6x⁵ − 15x⁴ + 10x³ of x clamped to 0…1 (NaN as 0).
  static double smootherstep(double x);
  // Eased in log space from start to target, lifted towards the cruise altitude at mid-leg.
  double cameraAltitude(double progress) const;
  // How far the camera centre has gone from its start towards the figure: caught up at 36 %.
  double cameraCenterBlend(double progress) const;
  // Whether the figure's legs move at this point of the leg.
  bool shouldAnimateStride(double progress, bool reduceMotion) const;
};
