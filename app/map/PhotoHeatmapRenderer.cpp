#include "PhotoHeatmapRenderer.h"

#include <QPainter>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>

using namespace mapcanvas;

PhotoHeatmapRenderer::PhotoHeatmapRenderer(OverlayPtr overlay)
    : OverlayRenderer(overlay), heat_(std::dynamic_pointer_cast<PhotoHeatmapOverlay>(overlay)) {}

double PhotoHeatmapRenderer::glowRadius(double zoomScale) {
  if (!(zoomScale > 0) || !std::isfinite(zoomScale)) return 0;
  return std::min(std::max(2.2 * roadWidthAtZoomScale(zoomScale), 28 / zoomScale), 4'000'000.0);
}

std::vector<size_t> PhotoHeatmapRenderer::glowsForTile(const std::vector<MapPoint>& points, const MapRect& tile,
                                                       double radius) {
  const MapRect reach = tile.insetBy(-1.5 * radius, -1.5 * radius);
  std::vector<size_t> inside;
  for (size_t i = 0; i < points.size(); ++i) {
    if (reach.contains(points[i])) inside.push_back(i);
  }
  const size_t stride = inside.size() < 150 ? 1 : inside.size() / 150;
  std::vector<size_t> chosen;
  chosen.reserve(inside.size() / stride + 1);
  for (size_t i = 0; i < inside.size(); i += stride) chosen.push_back(inside[i]);
  return chosen;
}

void PhotoHeatmapRenderer::draw(QPainter& painter, const RenderContext& context) const {
  const double zoomScale = context.zoomScale();
  if (!heat_ || heat_->points().empty() || !(zoomScale > 0) || !std::isfinite(zoomScale)) return;
  const double r = glowRadius(zoomScale);
  if (!(r > 0)) return;
  const double rPixels = r * zoomScale;

  // Tiles of the map's own grid at this zoom, over the area the frame draws.
  const double tile = kTilePixels / zoomScale;
  const QRectF clip = context.clipRect;
  const MapPoint topLeft = context.viewport.toMap(clip.topLeft());
  const MapPoint bottomRight = context.viewport.toMap(clip.bottomRight());
  const double minX = topLeft.x - context.worldOffset, maxX = bottomRight.x - context.worldOffset;
  const double minY = std::max(topLeft.y, 0.0), maxY = std::min(bottomRight.y, kWorldSize);
  if (!(maxX > minX) || !(maxY > minY)) return;

  QRadialGradient gradient(QPointF(0, 0), rPixels);
  gradient.setColorAt(0, QColor::fromRgbF(1.0f, 0.32f, 0.16f, 0.62f));
  gradient.setColorAt(0.36, QColor::fromRgbF(0.96f, 0.56f, 0.22f, 0.36f));
  gradient.setColorAt(0.72, QColor::fromRgbF(0.98f, 0.78f, 0.32f, 0.14f));
  gradient.setColorAt(1, QColor::fromRgbF(0.98f, 0.78f, 0.32f, 0));

  painter.save();
  painter.setCompositionMode(QPainter::CompositionMode_Screen);
  painter.setPen(Qt::NoPen);
  const auto& points = heat_->points();
  for (double ty = std::floor(minY / tile) * tile; ty < maxY; ty += tile) {
    for (double tx = std::floor(minX / tile) * tile; tx < maxX; tx += tile) {
      const MapRect tileRect{tx, ty, tile, tile};
      if (!tileRect.intersects(heat_->boundingMapRect().insetBy(-1.5 * r, -1.5 * r))) continue;
      const std::vector<size_t> glows = glowsForTile(points, tileRect, r);
      if (glows.empty()) continue;
      const QPointF a = context.toScreen({tx, ty}), b = context.toScreen({tx + tile, ty + tile});
      painter.setClipRect(QRectF(a, b), Qt::ReplaceClip);
      for (size_t i : glows) {
        const QPointF at = context.toScreen(points[i]);
        if (!std::isfinite(at.x()) || !std::isfinite(at.y())) continue;
        gradient.setCenter(at);
        gradient.setFocalPoint(at);
        painter.setBrush(gradient);
        painter.drawEllipse(at, rPixels, rPixels);
      }
    }
  }
  painter.restore();
}
