#pragma once

#include "mapcanvas/CircleOverlay.h"
#include "mapcanvas/PathRenderer.h"

namespace mapcanvas {

// Fills and strokes a circle overlay.
class CircleRenderer : public PathRenderer {
 public:
  explicit CircleRenderer(std::shared_ptr<CircleOverlay> circle);

  const CircleOverlay& circle() const { return *circle_; }
  bool isClosed() const override { return true; }
  // A polygon fine enough that its edges stay within a quarter pixel of the circle.
  QPolygonF screenOutline(const RenderContext& context) const override;

 private:
  std::shared_ptr<CircleOverlay> circle_;
};

}  // namespace mapcanvas
