/*
 * Holds an overlay's opacity and passes requests to redraw on to its map.
 */
#include "OverlayRenderer.h"

#include "mapcanvas/MapView.h"

namespace mapcanvas {

OverlayRenderer::OverlayRenderer(OverlayPtr overlay) : overlay_(std::move(overlay)) {}

OverlayRenderer::~OverlayRenderer() = default;

void OverlayRenderer::setAlpha(double alpha) {
  alpha_ = alpha;
  setNeedsDisplay();
}

void OverlayRenderer::setNeedsDisplay() {
  // The pointer clears itself when the map is destroyed; without a map, a change is just stored.
  if (map_) map_->overlaysChanged();
}

void OverlayRenderer::draw(QPainter&, const RenderContext&) const {}

MapView* OverlayRenderer::mapView() const { return map_; }

}  // namespace mapcanvas
