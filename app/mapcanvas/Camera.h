#pragma once

#include "mapcanvas/Geo.h"

namespace mapcanvas {

// Where the map looks from: the ground point at the middle of the view and the height above it in
// metres. Pitch and heading (degrees) are kept and handed back but not drawn: the map stays flat and
// north up.
struct Camera {
  Coordinate center;
  double altitude = 0;
  double pitch = 0;
  double heading = 0;

  // The camera sees a ground height of 2·altitude·tan(fov/2) across the view's height.
  static constexpr double kFieldOfViewDegrees = 30;

  // The zoom level at which a view `viewportHeight` pixels tall shows what a camera at `altitude`
  // over `latitude` sees, and back. Zoom 0 is a world 256 pixels wide, each level doubles it.
  static double zoomForAltitude(double altitude, double latitude, double viewportHeight);
  static double altitudeForZoom(double zoom, double latitude, double viewportHeight);
};

}  // namespace mapcanvas
