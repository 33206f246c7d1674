/*
 * Paints the heat glow by stamping one soft sprite per chosen photo into a reduced layer, then
 * enlarging that layer onto the map. Drawing goes tile by tile over the visible area: each tile
 * collects the points near it through the overlay's x index, thins them when they are many, and
 * stamps them clipped to its own square. The radius is in map points and is turned into layer
 * pixels only for the sprite.
 */
#include "PhotoHeatmapRenderer.h"

#include <QPainter>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>

using namespace mapcanvas;

PhotoHeatmapRenderer::PhotoHeatmapRenderer(OverlayPtr overlay)
    : OverlayRenderer(overlay), heat_(std::dynamic_pointer_cast<PhotoHeatmapOverlay>(overlay)) {}

double PhotoHeatmapRenderer::glowRadius(double zoomScale) {
  // The negated comparison also turns away NaN. The 28 / zoomScale term keeps the glow at 28
  // screen pixels or more until the cap: at a scale of 0.001 it is 28,000 map points, and below
  // 0.000007 the cap of 4,000,000 wins.
  if (!(zoomScale > 0) || !std::isfinite(zoomScale)) return 0;
  return std::min(std::max(2.2 * roadWidthAtZoomScale(zoomScale), 28 / zoomScale), 4'000'000.0);
}

namespace {

std::vector<size_t> strided(std::vector<size_t> inside) {
  // Integer division makes thinning start at 300 points, not 150: 299 still gives stride 1 and
  // keeps all, 300 gives 2 and keeps 150, 449 gives 2 and keeps 225.
  const size_t stride = inside.size() < 150 ? 1 : inside.size() / 150;
  if (stride == 1) return inside;
  std::vector<size_t> chosen;
  chosen.reserve(inside.size() / stride + 1);
  for (size_t i = 0; i < inside.size(); i += stride) chosen.push_back(inside[i]);
  return chosen;
}

// A glow of radius r pixels on a transparent square, for screen blending.
QImage glowSprite(double r) {
  const int side = std::max(2, int(std::ceil(2 * r)));
  QImage sprite(side, side, QImage::Format_ARGB32_Premultiplied);
  sprite.fill(Qt::transparent);
  QPainter p(&sprite);
  p.setRenderHint(QPainter::Antialiasing);
  const QPointF c(side / 2.0, side / 2.0);
  QRadialGradient gradient(c, r);
  gradient.setColorAt(0, QColor::fromRgbF(1.0f, 0.32f, 0.16f, 0.62f));
  gradient.setColorAt(0.36, QColor::fromRgbF(0.96f, 0.56f, 0.22f, 0.36f));
  gradient.setColorAt(0.72, QColor::fromRgbF(0.98f, 0.78f, 0.32f, 0.14f));
  gradient.setColorAt(1, QColor::fromRgbF(0.98f, 0.78f, 0.32f, 0));
  p.setPen(Qt::NoPen);
  p.setBrush(gradient);
  p.drawEllipse(c, r, r);
  return sprite;
}

}  // namespace

std::vector<size_t> PhotoHeatmapRenderer::glowsForTile(const std::vector<MapPoint>& points, const MapRect& tile,
                                                       double radius) {
  // Points outside the tile count too, as their glows spill over its edge.
  const MapRect reach = tile.insetBy(-1.5 * radius, -1.5 * radius);
  std::vector<size_t> inside;
  for (size_t i = 0; i < points.size(); ++i) {
    if (reach.contains(points[i])) inside.push_back(i);
  }
  return strided(std::move(inside));
}

std::vector<size_t> PhotoHeatmapRenderer::glowsForTile(const std::vector<MapPoint>& points, const std::vector<int>& byX,
                                                       const MapRect& tile, double radius) {
  const MapRect reach = tile.insetBy(-1.5 * radius, -1.5 * radius);
  // The binary search holds only while byX is sorted by the x of these same points. The walk then
  // ends at the first point past the right edge, and contains() settles y.
  auto first = std::lower_bound(byX.begin(), byX.end(), reach.minX(),
                                [&](int i, double x) { return points[size_t(i)].x < x; });
  std::vector<size_t> inside;
  for (auto it = first; it != byX.end() && points[size_t(*it)].x <= reach.maxX(); ++it) {
    if (reach.contains(points[size_t(*it)])) inside.push_back(size_t(*it));
  }
  // Thinning picks by position in the list, so without this sort a crowded tile would keep other
  // photos than the overload that scans all points.
  std::sort(inside.begin(), inside.end());  // back in the photos' order
  return strided(std::move(inside));
}

void PhotoHeatmapRenderer::draw(QPainter& painter, const RenderContext& context) const {
  const double zoomScale = context.zoomScale();
  if (!heat_ || heat_->points().empty() || !(zoomScale > 0) || !std::isfinite(zoomScale)) return;
  const double r = glowRadius(zoomScale);
  if (!(r > 0)) return;

  // Tiles of the map's own grid at this zoom, over the area the frame draws.
  const double tile = kTilePixels / zoomScale;
  const QRectF clip = context.clipRect;
  const MapPoint topLeft = context.viewport.toMap(clip.topLeft());
  const MapPoint bottomRight = context.viewport.toMap(clip.bottomRight());
  // Taking the world offset off brings the visible span into the points' own coordinates.
  const double minX = topLeft.x - context.worldOffset, maxX = bottomRight.x - context.worldOffset;
  const double minY = std::max(topLeft.y, 0.0), maxY = std::min(bottomRight.y, kWorldSize);
  if (!(maxX > minX) || !(maxY > minY)) return;
  const MapRect heatReach = heat_->boundingMapRect().insetBy(-1.5 * r, -1.5 * r);

  const double scale = 1.0 / kDownscale;
  QImage layer(QSize(int(std::ceil(clip.width() * scale)) + 1, int(std::ceil(clip.height() * scale)) + 1),
               QImage::Format_ARGB32_Premultiplied);
  layer.fill(Qt::transparent);
  const QImage sprite = glowSprite(r * zoomScale * scale);
  const QPointF spriteHalf(sprite.width() / 2.0, sprite.height() / 2.0);
  QRectF drawn;  // in the layer, to enlarge only what holds glows
  {
    QPainter small(&layer);
    small.setCompositionMode(QPainter::CompositionMode_Screen);
    auto toLayer = [&](MapPoint p) { return (context.toScreen(p) - clip.topLeft()) * scale; };
    const auto& points = heat_->points();
    // Starting on a multiple of the tile size keeps the tiles fixed to the map, so panning at one
    // zoom doesn't change which photos a crowded tile keeps.
    for (double ty = std::floor(minY / tile) * tile; ty < maxY; ty += tile) {
      for (double tx = std::floor(minX / tile) * tile; tx < maxX; tx += tile) {
        const MapRect tileRect{tx, ty, tile, tile};
        if (!tileRect.intersects(heatReach)) continue;
        const std::vector<size_t> glows = glowsForTile(points, heat_->orderByX(), tileRect, r);
        if (glows.empty()) continue;
        // A glow across a border is stamped by the tiles on both sides. The clip leaves each its
        // own part; otherwise the overlap would be screened twice and show brighter.
        small.setClipRect(QRectF(toLayer({tx, ty}), toLayer({tx + tile, ty + tile})), Qt::ReplaceClip);
        for (size_t i : glows) {
          const QPointF at = toLayer(points[i]);
          if (!std::isfinite(at.x()) || !std::isfinite(at.y())) continue;
          const QRectF spot(at - spriteHalf, QSizeF(sprite.size()));
          small.drawImage(spot.topLeft(), sprite);
          drawn |= spot;
        }
      }
    }
  }
  // Sprites near the edge reach past the layer, so the area is cut to it before its corner and
  // size are scaled back up to screen coordinates.
  const QRect source = drawn.toAlignedRect().intersected(layer.rect());
  if (source.isEmpty()) return;
  painter.save();
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  const QRectF target(clip.topLeft() + QPointF(source.topLeft()) / scale, QSizeF(source.size()) / scale);
  painter.drawImage(target, layer, source);
  painter.restore();
}
