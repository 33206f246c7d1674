/*
 * Projects a polyline's map points into view pixels for PathRenderer to draw.
 */
#include "PolylineRenderer.h"

namespace mapcanvas {

// The base copies the pointer before the member takes it over.
PolylineRenderer::PolylineRenderer(std::shared_ptr<PolylineOverlay> polyline)
    : PathRenderer(polyline), polyline_(std::move(polyline)) {}

QPolygonF PolylineRenderer::screenOutline(const RenderContext& context) const {
  QPolygonF out;
  out.reserve(polyline_->pointCount());
  for (const MapPoint& p : polyline_->points()) out.append(context.toScreen(p));
  return out;
}

}  // namespace mapcanvas
