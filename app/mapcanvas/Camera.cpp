#include "Camera.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace mapcanvas {

namespace {
// Ground metres per pixel at the equator at zoom 0: the equator over 256 pixels.
constexpr double kMetersPerPixelAtZoom0 = 2 * std::numbers::pi * 6378137.0 / 256;
constexpr double kDegrees = std::numbers::pi / 180;

double visibleHeightPerAltitude() { return 2 * std::tan(Camera::kFieldOfViewDegrees / 2 * kDegrees); }

double groundFactor(double latitude, double viewportHeight) {
  const double clamped = std::clamp(latitude, -kMaxLatitude, kMaxLatitude);
  return kMetersPerPixelAtZoom0 * std::cos(clamped * kDegrees) * std::max(viewportHeight, 1.0);
}
}  // namespace

double Camera::zoomForAltitude(double altitude, double latitude, double viewportHeight) {
  const double visible = std::max(altitude, 1.0) * visibleHeightPerAltitude();
  return std::log2(groundFactor(latitude, viewportHeight) / visible);
}

double Camera::altitudeForZoom(double zoom, double latitude, double viewportHeight) {
  return groundFactor(latitude, viewportHeight) / std::exp2(zoom) / visibleHeightPerAltitude();
}

}  // namespace mapcanvas
