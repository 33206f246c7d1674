#pragma once

#include "mapcanvas/Overlay.h"

#include <vector>

namespace mapcanvas {

// A line through map points, in order. The line runs straight in map points between them and does
// not wrap across 180°.
class PolylineOverlay : public Overlay {
 public:
  explicit PolylineOverlay(const std::vector<Coordinate>& coordinates);
  static std::shared_ptr<PolylineOverlay> fromMapPoints(std::vector<MapPoint> points);

  const std::vector<MapPoint>& points() const { return points_; }
  qsizetype pointCount() const { return qsizetype(points_.size()); }
  std::vector<Coordinate> coordinates() const;
  MapRect boundingMapRect() const override { return bounds_; }

 protected:
  explicit PolylineOverlay(std::vector<MapPoint> points);

 private:
  std::vector<MapPoint> points_;
  MapRect bounds_;
};

}  // namespace mapcanvas
