/*
 * Gives a path's distance, through MapGeometry, its direction in degrees, and the Chinese word for
 * that direction.
 */
#include "MapPathMath.h"

#include "MapGeometry.h"

#include <array>
#include <cmath>
#include <numbers>

namespace MapPathMath {

double distanceKm(const MapCoordinate& a, const MapCoordinate& b) { return MapGeometry::distanceKm(a, b); }

double bearing(const MapCoordinate& a, const MapCoordinate& b) {
  constexpr double r = std::numbers::pi / 180.0;
  const double phi1 = a.latitude * r;
  const double phi2 = b.latitude * r;
  const double dLambda = (b.longitude - a.longitude) * r;
  const double theta = std::atan2(std::sin(dLambda) * std::cos(phi2),
                                  std::cos(phi1) * std::sin(phi2) - std::sin(phi1) * std::cos(phi2) * std::cos(dLambda));
  return theta / r;
}

QString compass(double degrees) {
  static const std::array<const char*, 8> words{"北", "东北", "东", "东南", "南", "西南", "西", "西北"};
  // The second fmod brings negative bearings into 0 to 360: −90 becomes 270, then (270 + 22.5) /
  // 45 = 6.5, index 6, "西".
  const double n = std::fmod(std::fmod(degrees, 360.0) + 360.0, 360.0);
  const auto k = static_cast<long long>((n + 22.5) / 45.0);
  // The modulo wraps the last half sector to north: 350 gives index 8, which becomes 0.
  return QString::fromUtf8(words[static_cast<size_t>(k % 8)]);
}

}  // namespace MapPathMath
