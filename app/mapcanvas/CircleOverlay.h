#pragma once

#include "mapcanvas/Overlay.h"

namespace mapcanvas {

// A circle of a radius in metres around a coordinate, round in map points (the ground scale of its
// centre's latitude).
class CircleOverlay : public Overlay {
 public:
  CircleOverlay(Coordinate center, double radiusMeters);

  Coordinate center() const { return center_; }
  double radius() const { return radius_; }
  // The radius in map points.
  double mapRadius() const;
  MapRect boundingMapRect() const override;
  Coordinate coordinate() const override { return center_; }

 private:
  Coordinate center_;
  double radius_;
};

}  // namespace mapcanvas
