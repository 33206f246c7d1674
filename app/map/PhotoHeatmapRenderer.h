#pragma once

#include "PhotoHeatmapOverlay.h"

#include "mapcanvas/OverlayRenderer.h"

#include <memory>
#include <vector>

// Paints the heat glow: a soft radial spot per photo, screen-blended so that dense places glow
// brighter. The map is painted in 256-pixel tiles, each drawing at most 299 spots of the points
// that reach into it, so a city of 100,000 photos costs as much as one of a thousand.
class PhotoHeatmapRenderer : public mapcanvas::OverlayRenderer {
 public:
  static constexpr double kTilePixels = 256;

  // Draws nothing unless the overlay is a PhotoHeatmapOverlay.
  explicit PhotoHeatmapRenderer(mapcanvas::OverlayPtr overlay);

  void draw(QPainter& painter, const mapcanvas::RenderContext& context) const override;

  // The glow's radius in map points: 2.2 road widths, never under 28 pixels, at most 4,000,000; 0
  // for an unusable zoom scale.
  static double glowRadius(double zoomScale);
  // The indexes of the points a tile draws: those within 1.5 radii of it, in order, every one
  // under 150 of them, else every (count / 150)th from the first.
  static std::vector<size_t> glowsForTile(const std::vector<mapcanvas::MapPoint>& points, const mapcanvas::MapRect& tile,
                                          double radius);
  // The same, finding the candidates through the points' order by x.
  static std::vector<size_t> glowsForTile(const std::vector<mapcanvas::MapPoint>& points, const std::vector<int>& byX,
                                          const mapcanvas::MapRect& tile, double radius);
  // Glows are soft, so they are drawn at a quarter of the resolution and enlarged.
  static constexpr int kDownscale = 4;

 private:
  std::shared_ptr<PhotoHeatmapOverlay> heat_;
};
