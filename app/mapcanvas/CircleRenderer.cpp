#include "CircleRenderer.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace mapcanvas {

CircleRenderer::CircleRenderer(std::shared_ptr<CircleOverlay> circle) : PathRenderer(circle), circle_(std::move(circle)) {}

QPolygonF CircleRenderer::screenOutline(const RenderContext& context) const {
  const QPointF c = context.toScreen(mapPointFor(circle_->center()));
  const double r = circle_->mapRadius() * context.zoomScale();
  if (!(r > 0.25) || !std::isfinite(r)) return {};
  // Segments whose sagitta stays under 0.25 px.
  const double step = 2 * std::acos(std::max(1 - 0.25 / r, -1.0));
  const int segments = std::clamp(int(std::ceil(2 * std::numbers::pi / step)), 24, 16384);
  QPolygonF out;
  out.reserve(segments);
  // Clockwise from north, as a dash pattern reads from the top.
  for (int i = 0; i < segments; ++i) {
    const double a = 2 * std::numbers::pi * i / segments;
    out.append({c.x() + r * std::sin(a), c.y() - r * std::cos(a)});
  }
  return out;
}

}  // namespace mapcanvas
