#include "MapGeometry.h"

#include "MapPhotoPoint.h"
#include "vision/GreatCircle.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace MapGeometry {

namespace {

constexpr double kRadians = std::numbers::pi / 180.0;
constexpr double kMetresPerDegree = 111000.0;
constexpr double kMinSpanDegrees = 0.0008;
constexpr double kMinAltitude = 1200.0;
constexpr double kMaxAltitude = 34000000.0;
constexpr double kEmptyAltitude = 30000000.0;
constexpr double kCos20 = 0.9396926207859084;
constexpr double kSin20 = 0.3420201433256687;

}  // namespace

MapCoordinate center(const std::vector<MapPhotoPoint>& points) {
  if (points.empty()) return {20, 125};
  double latitude = 0;
  double longitude = 0;
  for (const MapPhotoPoint& p : points) {
    latitude += p.latitude;
    longitude += p.longitude;
  }
  const auto n = static_cast<double>(points.size());
  return {latitude / n, longitude / n};
}

double altitude(const std::vector<MapPhotoPoint>& points, double padding) {
  if (points.empty()) return kEmptyAltitude;
  double minLat = points.front().latitude, maxLat = minLat;
  double minLon = points.front().longitude, maxLon = minLon;
  for (const MapPhotoPoint& p : points) {
    minLat = std::min(minLat, p.latitude);
    maxLat = std::max(maxLat, p.latitude);
    minLon = std::min(minLon, p.longitude);
    maxLon = std::max(maxLon, p.longitude);
  }
  const double midLat = (minLat + maxLat) / 2;
  const double latSpan = std::max(maxLat - minLat, kMinSpanDegrees) * kMetresPerDegree;
  const double lonSpan =
      std::max(maxLon - minLon, kMinSpanDegrees) * kMetresPerDegree * std::max(std::cos(midLat * kRadians), 0.18);
  return std::clamp(std::max(latSpan, lonSpan) * padding, kMinAltitude, kMaxAltitude);
}

double overviewAltitude(const std::vector<MapPhotoPoint>& points) { return altitude(points, kOverviewPadding); }

QPointF globeAnchor(const MapCoordinate& coordinate) {
  double deltaLon = coordinate.longitude - 100.0;
  while (deltaLon > 180) deltaLon -= 360;
  while (deltaLon < -180) deltaLon += 360;
  const double phi = coordinate.latitude * kRadians;
  const double lambda = deltaLon * kRadians;
  const double x = 0.5 + 0.46 * std::cos(phi) * std::sin(lambda);
  const double y = 0.5 - 0.46 * (std::sin(phi) * kCos20 - std::cos(phi) * kSin20 * std::cos(lambda));
  return {std::clamp(x, 0.16, 0.84), std::clamp(y, 0.16, 0.84)};
}

double distanceKm(const MapCoordinate& a, const MapCoordinate& b) { return GreatCircle::distanceKm(a, b); }

MapCoordinate between(const MapCoordinate& a, const MapCoordinate& b, double f) {
  const double dLon = std::remainder(b.longitude - a.longitude, 360.0);
  const double lon = std::remainder(a.longitude + f * dLon, 360.0);
  return {a.latitude + f * (b.latitude - a.latitude), lon == -180.0 ? 180.0 : lon};
}

}  // namespace MapGeometry
