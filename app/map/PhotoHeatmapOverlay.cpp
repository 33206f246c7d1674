/*
 * Turns the photos' positions into what the heat renderer reads: map points, an index by x, and
 * padded bounds. All of it is worked out once, in the constructor.
 */
#include "PhotoHeatmapOverlay.h"

#include <algorithm>
#include <cmath>

using namespace mapcanvas;

PhotoHeatmapOverlay::PhotoHeatmapOverlay(const std::vector<MapPhotoPoint>& photos) {
  points_.reserve(photos.size());
  for (const MapPhotoPoint& photo : photos) {
    const Coordinate c{photo.latitude, photo.longitude};
    if (!c.isValid()) continue;
    const MapPoint p = mapPointFor(c);
    if (std::isfinite(p.x) && std::isfinite(p.y)) points_.push_back(p);
  }
  byX_.resize(points_.size());
  for (size_t i = 0; i < points_.size(); ++i) byX_[i] = int(i);
  std::stable_sort(byX_.begin(), byX_.end(), [this](int a, int b) { return points_[size_t(a)].x < points_[size_t(b)].x; });
  if (points_.empty()) {
    bounds_ = {0, 0, kWorldSize, kWorldSize};
    return;
  }
  const MapRect box = MapRect::bounding(points_);
  // A box at x 50,000 and 100,000 wide is padded by 80,000: x stops at 0 but the width still
  // becomes 260,000, so the right end lands at 260,000 instead of 230,000.
  const double px = std::max(0.25 * box.width, 80'000.0), py = std::max(0.25 * box.height, 80'000.0);
  bounds_.x = std::max(box.x - px, 0.0);
  bounds_.y = std::max(box.y - py, 0.0);
  bounds_.width = std::max(std::min(box.width + 2 * px, kWorldSize - bounds_.x), 1.0);
  bounds_.height = std::max(std::min(box.height + 2 * py, kWorldSize - bounds_.y), 1.0);
  const Coordinate middle = coordinateFor(bounds_.center());
  if (middle.isValid()) center_ = middle;
}
