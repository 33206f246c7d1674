#pragma once

#include <QtGlobal>

#include <vector>

namespace mapcanvas {

// Latitude and longitude in degrees.
struct Coordinate {
  double latitude = 0;
  double longitude = 0;

  // Finite, latitude within ±90° and longitude within ±180°.
  bool isValid() const;
  friend bool operator==(const Coordinate&, const Coordinate&) = default;
};

// A point of the flat world: Web Mercator scaled so that the world is kWorldSize map points wide
// and high, x eastwards from 180° W, y southwards from the northern edge at kMaxLatitude.
struct MapPoint {
  double x = 0;
  double y = 0;
  friend bool operator==(const MapPoint&, const MapPoint&) = default;
};

struct MapRect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;

  double minX() const { return x; }
  double minY() const { return y; }
  double maxX() const { return x + width; }
  double maxY() const { return y + height; }
  MapPoint center() const { return {x + width / 2, y + height / 2}; }
  bool isEmpty() const { return !(width > 0) || !(height > 0); }
  bool contains(MapPoint p) const { return p.x >= x && p.x <= maxX() && p.y >= y && p.y <= maxY(); }
  bool intersects(const MapRect& o) const {
    return o.x <= maxX() && x <= o.maxX() && o.y <= maxY() && y <= o.maxY();
  }
  MapRect united(const MapRect& o) const;
  MapRect insetBy(double dx, double dy) const { return {x + dx, y + dy, width - 2 * dx, height - 2 * dy}; }
  MapRect offsetBy(double dx, double dy) const { return {x + dx, y + dy, width, height}; }
  // The smallest rectangle holding every point; empty for no points.
  static MapRect bounding(const std::vector<MapPoint>& points);
  friend bool operator==(const MapRect&, const MapRect&) = default;
};

// 2^28: one map point is one pixel at zoom level 20.
inline constexpr double kWorldSize = 268435456.0;
// Where Web Mercator is cut, so the world is square.
inline constexpr double kMaxLatitude = 85.0511287798066;

// Latitudes beyond ±kMaxLatitude land on the edge; longitudes wrap into ±180°.
MapPoint mapPointFor(Coordinate coordinate);
Coordinate coordinateFor(MapPoint point);
// Ground metres covered by one map point at a latitude (the Mercator scale grows towards the poles).
double metersPerMapPointAtLatitude(double latitude);
double mapPointsPerMeterAtLatitude(double latitude);
// Screen pixels per map point at a zoom level, and back.
double zoomScaleForZoom(double zoom);
double zoomForZoomScale(double zoomScale);
// The width of a road at a zoom scale, in map points: about 1 px at zoom 12 growing by 1.35× a
// level, held within 0.5–24 px. Only glow and dot sizes of renderers depend on it.
double roadWidthAtZoomScale(double zoomScale);

}  // namespace mapcanvas
