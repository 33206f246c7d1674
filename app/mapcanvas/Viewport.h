#pragma once

#include "mapcanvas/Camera.h"
#include "mapcanvas/Geo.h"

#include <QPointF>
#include <QSizeF>

namespace mapcanvas {

// What a view of the map shows: its centre in map points, its zoom level and its size in logical
// pixels. Screen points grow rightwards and downwards from the view's top-left corner.
class Viewport {
 public:
  static constexpr double kMaxZoom = 20.5;

  Viewport() = default;
  Viewport(MapPoint center, double zoom, QSizeF size) : center_(center), zoom_(zoom), size_(size) {}

  MapPoint center() const { return center_; }
  double zoom() const { return zoom_; }
  QSizeF size() const { return size_; }
  void setCenter(MapPoint center) { center_ = center; }
  void setZoom(double zoom) { zoom_ = zoom; }
  void setSize(QSizeF size) { size_ = size; }

  // Screen pixels per map point.
  double zoomScale() const;
  // The world's width in screen pixels.
  double worldPixels() const;
  QPointF toScreen(MapPoint p) const;
  MapPoint toMap(QPointF screen) const;
  MapRect visibleMapRect() const;
  // The whole-world shift (a multiple of kWorldSize) that brings a rectangle or point nearest the
  // middle of the view, so pins and lines near 180° show on the side the view is looking at.
  double worldOffsetFor(const MapRect& rect) const;
  double worldOffsetFor(MapPoint p) const;

  Camera camera(double pitch = 0, double heading = 0) const;
  static Viewport fromCamera(const Camera& camera, QSizeF size);

  // The smallest zoom at which the world still fills a view of this size.
  static double minZoomFor(QSizeF size);
  // Zoom held between minZoomFor(size) and kMaxZoom, the centre's x wrapped into the world and
  // its y kept where the view does not reach past the world's northern or southern edge.
  Viewport clamped() const;

 private:
  MapPoint center_{kWorldSize / 2, kWorldSize / 2};
  double zoom_ = 3;
  QSizeF size_;
};

}  // namespace mapcanvas
