#pragma once

#include "mapcanvas/Viewport.h"

namespace mapcanvas {

// The path of an animated camera move: van Wijk and Nuij's optimal zoom-and-pan, which for a long
// hop rises (zooms out) mid-way and comes down on the target, and for a short one pans and zooms
// together. Time is eased in and out; the target x is taken from the world copy nearest the start.
class CameraFlight {
 public:
  CameraFlight(const Viewport& from, const Viewport& to);

  // The view at time t from 0 to 1.
  Viewport at(double t) const;
  // Grows with the length of the path in zoom-and-pan terms: 0.35 s to 2.4 s.
  double durationSeconds() const;
  // Whether the path rises above both ends.
  bool isLongHop() const;

 private:
  // View width in map points at a point of the path.
  double widthAt(double s) const;
  double fractionAt(double s) const;

  Viewport from_;
  Viewport to_;
  MapPoint target_;
  double w0_, w1_;
  double distance_;
  double r0_ = 0;
  double length_ = 0;  // S
  bool straight_ = false;
};

}  // namespace mapcanvas
