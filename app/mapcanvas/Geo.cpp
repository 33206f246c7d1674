#include "Geo.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace mapcanvas {

namespace {
constexpr double kEarthRadius = 6378137.0;  // WGS 84 equatorial radius, the Web Mercator sphere
constexpr double kDegrees = std::numbers::pi / 180;
}  // namespace

bool Coordinate::isValid() const {
  return std::isfinite(latitude) && std::isfinite(longitude) && std::abs(latitude) <= 90 && std::abs(longitude) <= 180;
}

MapRect MapRect::united(const MapRect& o) const {
  if (isEmpty()) return o;
  if (o.isEmpty()) return *this;
  const double left = std::min(x, o.x), top = std::min(y, o.y);
  return {left, top, std::max(maxX(), o.maxX()) - left, std::max(maxY(), o.maxY()) - top};
}

MapRect MapRect::bounding(const std::vector<MapPoint>& points) {
  if (points.empty()) return {};
  double left = points[0].x, right = left, top = points[0].y, bottom = top;
  for (const MapPoint& p : points) {
    left = std::min(left, p.x);
    right = std::max(right, p.x);
    top = std::min(top, p.y);
    bottom = std::max(bottom, p.y);
  }
  return {left, top, right - left, bottom - top};
}

MapPoint mapPointFor(Coordinate c) {
  const double latitude = std::clamp(c.latitude, -kMaxLatitude, kMaxLatitude);
  double longitude = std::fmod(c.longitude + 180, 360);
  if (longitude < 0) longitude += 360;
  if (longitude == 0 && c.longitude > 0) longitude = 360;  // +180° stays on the eastern edge
  const double s = std::sin(latitude * kDegrees);
  const double y = 0.5 - std::log((1 + s) / (1 - s)) / (4 * std::numbers::pi);
  return {longitude / 360 * kWorldSize, std::clamp(y, 0.0, 1.0) * kWorldSize};
}

Coordinate coordinateFor(MapPoint p) {
  const double n = std::numbers::pi * (1 - 2 * p.y / kWorldSize);
  const double latitude = std::atan(std::sinh(n)) / kDegrees;
  return {std::clamp(latitude, -kMaxLatitude, kMaxLatitude), p.x / kWorldSize * 360 - 180};
}

double metersPerMapPointAtLatitude(double latitude) {
  const double clamped = std::clamp(latitude, -kMaxLatitude, kMaxLatitude);
  return 2 * std::numbers::pi * kEarthRadius * std::cos(clamped * kDegrees) / kWorldSize;
}

double mapPointsPerMeterAtLatitude(double latitude) { return 1 / metersPerMapPointAtLatitude(latitude); }

double zoomScaleForZoom(double zoom) { return std::exp2(zoom - 20); }

double zoomForZoomScale(double zoomScale) { return std::log2(zoomScale) + 20; }

double roadWidthAtZoomScale(double zoomScale) {
  if (!(zoomScale > 0) || !std::isfinite(zoomScale)) return 0;
  const double zoom = zoomForZoomScale(zoomScale);
  const double pixels = std::clamp(std::pow(1.35, zoom - 12), 0.5, 24.0);
  return pixels / zoomScale;
}

}  // namespace mapcanvas
