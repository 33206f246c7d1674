#pragma once

#include "mapcanvas/Geo.h"
#include "mapcanvas/Viewport.h"

#include <QRectF>

namespace mapcanvas {

// What a renderer needs to draw one overlay into a frame: the view's projection, the world copy
// the overlay is drawn in, and the area worth drawing. Renderers draw in view pixels.
struct RenderContext {
  Viewport viewport;
  // Added to every map point's x, so an overlay near 180° draws on the side the view looks at.
  double worldOffset = 0;
  qreal devicePixelRatio = 1;
  // The view's rectangle with a margin; lines are cut to it.
  QRectF clipRect;

  QPointF toScreen(MapPoint p) const { return viewport.toScreen({p.x + worldOffset, p.y}); }
  // Screen pixels per map point.
  double zoomScale() const { return viewport.zoomScale(); }
  // The width of a road at this zoom in screen pixels.
  double roadWidthPixels() const { return roadWidthAtZoomScale(zoomScale()) * zoomScale(); }
  MapRect visibleMapRect() const { return viewport.visibleMapRect().offsetBy(-worldOffset, 0); }
};

}  // namespace mapcanvas
