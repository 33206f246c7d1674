#include "CircleOverlay.h"

#include <algorithm>
#include <cmath>

namespace mapcanvas {

CircleOverlay::CircleOverlay(Coordinate center, double radiusMeters)
    : center_(center), radius_(std::isfinite(radiusMeters) ? std::max(radiusMeters, 0.0) : 0) {}

double CircleOverlay::mapRadius() const { return radius_ * mapPointsPerMeterAtLatitude(center_.latitude); }

MapRect CircleOverlay::boundingMapRect() const {
  const MapPoint c = mapPointFor(center_);
  const double r = mapRadius();
  return {c.x - r, c.y - r, 2 * r, 2 * r};
}

}  // namespace mapcanvas
