#include "mapstudio/WatercolorMapStylizer.h"
#include "mapstudio/WatercolorPaperAtmosphereOverlay.h"
#include "mapstudio/WatercolorPaperTextureCache.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using Stylizer = WatercolorMapStylizer;

std::array<int, 3> bytesAt(const QImage& image, int x, int y) {
  const QColor c = image.pixelColor(x, y);
  return {c.red(), c.green(), c.blue()};
}

}  // namespace

TEST(WatercolorPaper, GrainFieldIsBuiltOnceBoundedAndTiles) {
  WatercolorPaperTextureCache cache;
  const auto first = cache.paperGrainField();
  const auto second = cache.paperGrainField();
  EXPECT_EQ(first, second);
  EXPECT_EQ(cache.textureGenerationCount(), 1);
  EXPECT_EQ(cache.textureCacheHitCount(), 1);
  ASSERT_EQ(first->size(), 65536u);
  EXPECT_TRUE(std::all_of(first->begin(), first->end(), [](float v) { return v >= -1.f && v <= 1.f; }));
  EXPECT_EQ(*first, WatercolorPaperTextureCache::computeGrainField());

  // Across the tile's seam the field changes no more than between any two neighbouring columns.
  const auto at = [&](int x, int y) { return (*first)[size_t(y) * 256 + size_t(x)]; };
  double seam = 0, inside = 0;
  for (int y = 0; y < 256; ++y) {
    seam += std::abs(at(255, y) - at(0, y));
    inside += std::abs(at(128, y) - at(127, y));
  }
  EXPECT_LT(seam, inside * 1.5);
  EXPECT_GT(seam, 0);
  // Values spread over the range, not a flat sheet.
  const auto [lo, hi] = std::minmax_element(first->begin(), first->end());
  EXPECT_LT(*lo, -0.4f);
  EXPECT_GT(*hi, 0.4f);
}

TEST(WatercolorPaper, TileColoursAndCache) {
  struct Case {
    float grain;
    bool night;
    std::array<int, 3> bytes;
  };
  const Case cases[] = {
      {1, false, {255, 255, 248}}, {0, false, {243, 239, 230}}, {-1, false, {225, 221, 213}},
      {0, true, {124, 129, 138}},  {1, true, {146, 152, 163}},
  };
  for (const Case& c : cases) EXPECT_EQ(WatercolorPaperTextureCache::tileColor(c.grain, c.night), c.bytes) << c.grain;

  WatercolorPaperTextureCache cache;
  const QImage day = cache.tileImage(false);
  ASSERT_EQ(day.size(), QSize(256, 256));
  const float g = (*cache.paperGrainField())[size_t(7) * 256 + 5];
  EXPECT_EQ(bytesAt(day, 5, 7), WatercolorPaperTextureCache::tileColor(g, false));
  EXPECT_EQ(cache.tileImage(false).cacheKey(), day.cacheKey());
  EXPECT_NE(cache.tileImage(true).cacheKey(), day.cacheKey());
  // Field once, day tile, night tile; hits: the field read by each tile, the second day tile, this read.
  EXPECT_EQ(cache.textureGenerationCount(), 3);
}

TEST(WatercolorStylizer, Classification) {
  struct Case {
    std::array<int, 3> rgb;
    Stylizer::PixelClass expected;
  };
  const auto b = [](double r, double g, double bl) {
    return std::array<int, 3>{int(r * 255), int(g * 255), int(bl * 255)};
  };
  const Case cases[] = {
      {{255, 255, 255}, Stylizer::Road},          // white streets
      {{0, 0, 0}, Stylizer::Ink},                 // black labels
      {{90, 90, 90}, Stylizer::Ink},
      {b(0.94, 0.93, 0.90), Stylizer::Land},      // the snapshot's land
      {b(0.62, 0.80, 0.94), Stylizer::Water},     // its water
      {b(0.76, 0.88, 0.70), Stylizer::Park},      // its parks
      {b(0.30, 0.50, 0.90), Stylizer::Road},      // strong blue with little green: a blue route line
      {b(0.30, 0.70, 0.90), Stylizer::Water},
      {b(0.98, 0.85, 0.55), Stylizer::Road},      // yellow main roads
      {b(0.66, 0.66, 0.64), Stylizer::Land},      // light grey: land with some ink
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Stylizer::classify(c.rgb[0], c.rgb[1], c.rgb[2]).pixelClass, c.expected)
        << c.rgb[0] << "," << c.rgb[1] << "," << c.rgb[2];
  }
  EXPECT_FLOAT_EQ(Stylizer::classify(0, 0, 0).ink, 1.f);
  EXPECT_FLOAT_EQ(Stylizer::classify(255, 255, 255).ink, 0.f);
  EXPECT_GT(Stylizer::classify(168, 168, 163).ink, 0.f);
  EXPECT_EQ(Stylizer::markGridStep(1200, 900), 56);
  EXPECT_EQ(Stylizer::markGridStep(500, 500), 40);
}

TEST(WatercolorStylizer, RoadAndInkBytes) {
  // The road colour where the grain is (nearly) 0, by day and by night.
  const auto grain = WatercolorPaperTextureCache::shared().paperGrainField();
  size_t best = 0;
  for (size_t i = 0; i < grain->size(); ++i) {
    if (std::abs((*grain)[i]) < std::abs((*grain)[best])) best = i;
  }
  ASSERT_LT(std::abs((*grain)[best]), 0.003f);
  const int gx = int(best % 256), gy = int(best / 256);
  QImage white(256, 256, QImage::Format_RGB32);
  white.fill(Qt::white);
  EXPECT_EQ(bytesAt(Stylizer::paint(white, MapRegionTheme::JapanWashi, false), gx, gy), (std::array<int, 3>{252, 250, 246}));
  EXPECT_EQ(bytesAt(Stylizer::paint(white, MapRegionTheme::JapanWashi, true), gx, gy), (std::array<int, 3>{63, 71, 94}));

  // Black is inked 92 % toward the dark ink by day and 88 % toward the light ink by night.
  QImage black(64, 64, QImage::Format_RGB32);
  black.fill(Qt::black);
  const auto day = bytesAt(Stylizer::paint(black, MapRegionTheme::JapanWashi, false), 30, 30);
  const auto night = bytesAt(Stylizer::paint(black, MapRegionTheme::JapanWashi, true), 30, 30);
  EXPECT_NEAR(day[0], 0.92 * 0.18 * 255 + 0.08 * 0.95 * 255, 6);
  EXPECT_NEAR(night[2], 0.88 * 0.98 * 255 + 0.12 * 0.25 * 255, 8);
}

TEST(WatercolorStylizer, SmallSnapshotsPassAndTheCacheKeepsPaintings) {
  QImage narrow(32, 400, QImage::Format_RGB32);
  narrow.fill(Qt::white);
  EXPECT_EQ(Stylizer::stylize(narrow, MapRegionTheme::JapanWashi, false, QString("narrow")).cacheKey(), narrow.cacheKey());
  QImage wider(33, 400, QImage::Format_RGB32);
  wider.fill(Qt::white);
  EXPECT_NE(Stylizer::stylize(wider, MapRegionTheme::JapanWashi, false, QString("narrow")).cacheKey(), wider.cacheKey());

  QImage map(120, 90, QImage::Format_RGB32);
  map.fill(QColor::fromRgbF(0.94f, 0.93f, 0.90f));
  QPainter(&map).fillRect(0, 0, 60, 90, QColor::fromRgbF(0.62f, 0.80f, 0.94f));
  map.setDevicePixelRatio(2);
  const QImage a = Stylizer::stylize(map, MapRegionTheme::JapanWashi, false, QString("k1"));
  EXPECT_EQ(a.size(), map.size());
  EXPECT_EQ(a.devicePixelRatio(), 2);
  EXPECT_EQ(Stylizer::stylize(map, MapRegionTheme::JapanWashi, false, QString("k1")).cacheKey(), a.cacheKey());
  EXPECT_NE(Stylizer::stylize(map, MapRegionTheme::JapanWashi, true, QString("k1")).cacheKey(), a.cacheKey());
  EXPECT_NE(Stylizer::stylize(map, MapRegionTheme::ChinaCeladon, false, QString("k1")).cacheKey(), a.cacheKey());
  // Without a key nothing is kept.
  EXPECT_NE(Stylizer::stylize(map, MapRegionTheme::JapanWashi, false).cacheKey(),
            Stylizer::stylize(map, MapRegionTheme::JapanWashi, false).cacheKey());

  // Water next to land is inked toward the coast colour; the two border rows are not.
  const QImage painted = Stylizer::paint(map, MapRegionTheme::JapanWashi, false);
  const auto coast = MapRegionThemes::paintPalette(MapRegionTheme::JapanWashi).coastInk;
  const auto edge = bytesAt(painted, 59, 45);
  const auto open = bytesAt(painted, 30, 45);
  EXPECT_LT(std::abs(edge[0] - coast.red * 255), std::abs(open[0] - coast.red * 255));
  EXPECT_NE(bytesAt(painted, 59, 1), edge);
}

TEST(WatercolorPaper, OverlayTintsTheArea) {
  QImage canvas(300, 200, QImage::Format_ARGB32_Premultiplied);
  canvas.fill(QColor(200, 200, 200));
  QPainter painter(&canvas);
  WatercolorPaperAtmosphereOverlay::paint(painter, QRectF(0, 0, 300, 200), false);
  painter.end();
  // Multiplying by paper darkens a little; the light gradient leaves the middle alone.
  const QColor middle = canvas.pixelColor(150, 100);
  EXPECT_LE(middle.red(), 200);
  EXPECT_GE(middle.red(), 185);
  EXPECT_NE(canvas.pixelColor(2, 2), canvas.pixelColor(150, 100));
}
