#include "MapCanvasTestSupport.h"

#include "map/MapVisualLayerMode.h"
#include "map/PhotoHeatmapOverlay.h"
#include "map/PhotoHeatmapRenderer.h"

#include <gtest/gtest.h>

#include <limits>

using namespace mapcanvas;
using maptest::photoAt;

TEST(PhotoHeatmapOverlay, BoundsFromTheUsablePhotos) {
  const PhotoHeatmapOverlay empty({});
  EXPECT_EQ(empty.boundingMapRect(), (MapRect{0, 0, kWorldSize, kWorldSize}));
  EXPECT_NEAR(empty.coordinate().latitude, 31.2, 1e-9);
  EXPECT_NEAR(empty.coordinate().longitude, 121.5, 1e-9);

  const PhotoHeatmapOverlay one({photoAt("/a.jpg", 31.2, 121.4)});
  EXPECT_DOUBLE_EQ(one.boundingMapRect().width, 160'000);
  EXPECT_DOUBLE_EQ(one.boundingMapRect().height, 160'000);
  const MapPoint p = mapPointFor({31.2, 121.4});
  EXPECT_NEAR(one.boundingMapRect().center().x, p.x, 1e-6);
  EXPECT_NEAR(one.boundingMapRect().center().y, p.y, 1e-6);

  const double inf = std::numeric_limits<double>::infinity();
  const PhotoHeatmapOverlay mixed({photoAt("/a.jpg", 95, 0), photoAt("/b.jpg", 10, inf), photoAt("/c.jpg", 0, 0)});
  EXPECT_EQ(mixed.points().size(), 1u);
  // A photo in a corner of the world stays inside it.
  const PhotoHeatmapOverlay corner({photoAt("/d.jpg", 90, -180)});
  EXPECT_GE(corner.boundingMapRect().x, 0);
  EXPECT_GE(corner.boundingMapRect().y, 0);
  EXPECT_GE(corner.boundingMapRect().width, 1);
}

TEST(PhotoHeatmapRenderer, StrideCapsTheGlowsOfATile) {
  const MapRect tile{0, 0, 1000, 1000};
  struct Case {
    int points;
    size_t glows;
  };
  for (const Case& c : {Case{1000, 167}, Case{299, 299}, Case{300, 150}, Case{149, 149}}) {
    std::vector<MapPoint> points;
    for (int i = 0; i < c.points; ++i) points.push_back({double(i % 100) * 10, double(i / 100) * 10});
    points.push_back({5000, 5000});  // beyond the tile's reach
    const auto glows = PhotoHeatmapRenderer::glowsForTile(points, tile, 10);
    EXPECT_EQ(glows.size(), c.glows) << c.points;
    EXPECT_EQ(glows.front(), 0u);
  }
  // Points just outside the tile still glow into it.
  EXPECT_EQ(PhotoHeatmapRenderer::glowsForTile({{1014, 500}, {1016, 500}}, tile, 10).size(), 1u);
}

TEST(PhotoHeatmapRenderer, RadiusNeverUnder28PixelsAndCapped) {
  EXPECT_DOUBLE_EQ(PhotoHeatmapRenderer::glowRadius(0), 0);
  EXPECT_DOUBLE_EQ(PhotoHeatmapRenderer::glowRadius(-1), 0);
  EXPECT_DOUBLE_EQ(PhotoHeatmapRenderer::glowRadius(std::numeric_limits<double>::infinity()), 0);
  EXPECT_DOUBLE_EQ(PhotoHeatmapRenderer::glowRadius(1e-9), 4'000'000);
  const double scale = zoomScaleForZoom(10);
  EXPECT_GE(PhotoHeatmapRenderer::glowRadius(scale) * scale, 28 - 1e-9);
}

TEST(MapVisualLayerMode, RawValuesAndTitles) {
  EXPECT_EQ(MapVisualLayer::fromRawValue("heatmap"), MapVisualLayerMode::heatmap);
  EXPECT_EQ(MapVisualLayer::fromRawValue("Heatmap"), std::nullopt);
  QStringList titles;
  for (MapVisualLayerMode mode : MapVisualLayer::allCases) {
    EXPECT_EQ(MapVisualLayer::fromRawValue(MapVisualLayer::rawValue(mode)), mode);
    titles << MapVisualLayer::title(mode);
  }
  EXPECT_EQ(titles, (QStringList{"航线", "热力", "双层"}));
}
