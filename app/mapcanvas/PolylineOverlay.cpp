/*
 * Builds a line from coordinates, which it projects first, or from map points as they are; both
 * ways end in one constructor that computes the bounds once.
 */
#include "PolylineOverlay.h"

namespace mapcanvas {

namespace {
std::vector<MapPoint> project(const std::vector<Coordinate>& coordinates) {
  std::vector<MapPoint> points;
  points.reserve(coordinates.size());
  for (const Coordinate& c : coordinates) points.push_back(mapPointFor(c));
  return points;
}
}  // namespace

PolylineOverlay::PolylineOverlay(const std::vector<Coordinate>& coordinates) : PolylineOverlay(project(coordinates)) {}

// bounds_ is computed from points_, which must stay declared before it.
PolylineOverlay::PolylineOverlay(std::vector<MapPoint> points)
    : points_(std::move(points)), bounds_(MapRect::bounding(points_)) {}

std::shared_ptr<PolylineOverlay> PolylineOverlay::fromMapPoints(std::vector<MapPoint> points) {
  // make_shared cannot reach the protected constructor.
  return std::shared_ptr<PolylineOverlay>(new PolylineOverlay(std::move(points)));
}

std::vector<Coordinate> PolylineOverlay::coordinates() const {
  std::vector<Coordinate> out;
  out.reserve(points_.size());
  for (const MapPoint& p : points_) out.push_back(coordinateFor(p));
  return out;
}

}  // namespace mapcanvas
