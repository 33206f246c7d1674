#include "GreatCircle.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace GreatCircle {

double distanceKm(const MapCoordinate& a, const MapCoordinate& b) {
  constexpr double kRadians = std::numbers::pi / 180.0;
  const double phi1 = a.latitude * kRadians;
  const double phi2 = b.latitude * kRadians;
  const double dPhi = (b.latitude - a.latitude) * kRadians;
  const double dLambda = (b.longitude - a.longitude) * kRadians;
  const double s1 = std::sin(dPhi / 2);
  const double s2 = std::sin(dLambda / 2);
  const double h = s1 * s1 + std::cos(phi1) * std::cos(phi2) * s2 * s2;
  return kEarthDiameterKm * std::asin(std::min(std::sqrt(h), 1.0));
}

}  // namespace GreatCircle
