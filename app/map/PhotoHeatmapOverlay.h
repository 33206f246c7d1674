#pragma once

#include "MapPhotoPoint.h"

#include "mapcanvas/Overlay.h"

#include <vector>

// The heat glow's data: the map points of the photos with a usable position, in their order, and a
// rectangle around them padded by a quarter of its size (at least 80,000 map points a side).
class PhotoHeatmapOverlay : public mapcanvas::Overlay {
 public:
  explicit PhotoHeatmapOverlay(const std::vector<MapPhotoPoint>& photos);

  const std::vector<mapcanvas::MapPoint>& points() const { return points_; }
  // The indexes of points() ordered by x, so a tile finds its points without looking at all.
  const std::vector<int>& orderByX() const { return byX_; }
  mapcanvas::MapRect boundingMapRect() const override { return bounds_; }
  // The rectangle's centre; 31.2° N, 121.5° E without points.
  mapcanvas::Coordinate coordinate() const override { return center_; }

 private:
  std::vector<mapcanvas::MapPoint> points_;
  std::vector<int> byX_;
  mapcanvas::MapRect bounds_;
  mapcanvas::Coordinate center_{31.2, 121.5};
};
