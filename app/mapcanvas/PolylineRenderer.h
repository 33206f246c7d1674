/*
 * Gives PathRenderer an open outline taken from a polyline overlay.
 */
#pragma once

#include "mapcanvas/PathRenderer.h"
#include "mapcanvas/PolylineOverlay.h"

namespace mapcanvas {

// Strokes a polyline overlay.
class PolylineRenderer : public PathRenderer {
 public:
  // The overlay must not be null: its points are read without a check.
  explicit PolylineRenderer(std::shared_ptr<PolylineOverlay> polyline);

  const PolylineOverlay& polyline() const { return *polyline_; }
  QPolygonF screenOutline(const RenderContext& context) const override;

 private:
  std::shared_ptr<PolylineOverlay> polyline_;
};

}  // namespace mapcanvas
