#include "MapCanvasTestSupport.h"

#include "map/GlowingFlightArcRenderer.h"
#include "map/MapCurvedArcBuilder.h"
#include "map/MapGeometry.h"

#include "mapcanvas/PolylineOverlay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace mapcanvas;

namespace {

std::vector<MapCoordinate> chain(int places, double stepKm, double lat = 31.2, double lon = 121.4) {
  std::vector<MapCoordinate> out;
  for (int i = 0; i < places; ++i) out.push_back({lat + i * stepKm / 111.2, lon});
  return out;
}

// Signed distance of the curve's middle point from the chord, northwards positive (map y grows south).
double bowNorth(const std::vector<MapPoint>& arc, size_t from, size_t to) {
  const MapPoint a = arc[from], b = arc[to], mid = arc[(from + to) / 2];
  return (a.y + b.y) / 2 - mid.y;
}

}  // namespace

TEST(MapCurvedArcBuilder, DegenerateInputsComeBackValidOnly) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_TRUE(MapCurvedArcBuilder::curvedCoordinates({}).empty());
  EXPECT_EQ(MapCurvedArcBuilder::curvedCoordinates({{10, 20}}).size(), 1u);
  EXPECT_TRUE(MapCurvedArcBuilder::curvedCoordinates({{95, 0}, {nan, 3}, {10, 200}}).empty());
  // Identical places: no chord longer than a map point, the input comes back.
  const std::vector<MapCoordinate> same(5, MapCoordinate{31.2, 121.4});
  EXPECT_EQ(MapCurvedArcBuilder::curvedCoordinates(same), same);
}

TEST(MapCurvedArcBuilder, CountsOfPointsAndAnchors) {
  // 100 m apart: the single anchor gives way to first and last, one arc of 21 points.
  const auto shortHop = MapCurvedArcBuilder::curvedCoordinates({{31.2, 121.4}, {31.2009, 121.4}});
  ASSERT_EQ(shortHop.size(), 21u);
  EXPECT_NEAR(shortHop.front().latitude, 31.2, 1e-9);
  EXPECT_NEAR(shortHop.back().latitude, 31.2009, 1e-9);
  // 100 places 1 km apart: 28 anchors, 27 arcs, 541 points, ends kept.
  const auto places = chain(100, 1);
  const auto arcs = MapCurvedArcBuilder::curvedCoordinates(places);
  ASSERT_EQ(arcs.size(), 541u);
  EXPECT_NEAR(arcs.front().latitude, places.front().latitude, 1e-9);
  EXPECT_NEAR(arcs.back().latitude, places.back().latitude, 1e-9);
  // Places closer than 0.18 km to the last kept one are skipped: 3 anchors, 41 points.
  EXPECT_EQ(MapCurvedArcBuilder::curvedCoordinates({{31.2, 121.4}, {31.2005, 121.4}, {31.21, 121.4}, {31.22, 121.4}})
                .size(),
            41u);
}

TEST(MapCurvedArcBuilder, BowsNorthEverywhereByTheChordShare) {
  struct Case {
    const char* name;
    MapCoordinate a, b;
    bool north;
  };
  for (const Case& c : {Case{"north, west to east", {31, 100}, {31, 120}, true},
                        Case{"north, east to west", {31, 120}, {31, 100}, true},
                        Case{"south, west to east", {-33, 140}, {-33, 150}, true},
                        Case{"south, east to west", {-33, 150}, {-33, 140}, true}}) {
    const auto arc = MapCurvedArcBuilder::curvedMapPoints({c.a, c.b});
    ASSERT_EQ(arc.size(), 21u) << c.name;
    EXPECT_EQ(bowNorth(arc, 0, 20) > 0, c.north) << c.name;
  }
  // The second arc of a chain bows 0.21 of its chord, the first 0.17 (the curve's middle reaches half of it).
  const auto arc = MapCurvedArcBuilder::curvedMapPoints({{10, 100}, {10, 110}, {10, 120}});
  ASSERT_EQ(arc.size(), 41u);
  const double chord1 = arc[20].x - arc[0].x, chord2 = arc[40].x - arc[20].x;
  EXPECT_NEAR(bowNorth(arc, 0, 20) / chord1, 0.17 / 2, 1e-3);
  EXPECT_NEAR(bowNorth(arc, 20, 40) / chord2, 0.21 / 2, 1e-3);
}

TEST(MapCurvedArcBuilder, AcrossTheAntimeridianTakesTheShortWay) {
  const auto points = MapCurvedArcBuilder::curvedMapPoints({{-17.7, 178.4}, {-13.8, -171.8}});  // Fiji → Samoa
  ASSERT_EQ(points.size(), 21u);
  const double hop = points.back().x - points.front().x;
  EXPECT_GT(hop, 0);
  EXPECT_LT(hop, kWorldSize / 10);  // about 10° east, not 350° west
  for (const MapCoordinate& c : MapCurvedArcBuilder::curvedCoordinates({{-17.7, 178.4}, {-13.8, -171.8}})) {
    EXPECT_LE(std::abs(c.longitude), 180.0);
    EXPECT_TRUE(c.longitude > 170 || c.longitude < -170) << c.longitude;
  }
  // Poles and the origin give finite points on the world.
  for (const MapPoint& p : MapCurvedArcBuilder::curvedMapPoints({{0, 0}, {90, 0}, {-90, 10}, {0, 0}})) {
    EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
    EXPECT_GE(p.y, 0);
    EXPECT_LE(p.y, kWorldSize);
  }
}

TEST(GlowingFlightArcRenderer, SelectionSwitchesTheStyle) {
  auto line = std::make_shared<PolylineOverlay>(std::vector<Coordinate>{{31, 121}, {32, 122}});
  GlowingFlightArcRenderer renderer(line, false);
  EXPECT_DOUBLE_EQ(renderer.lineWidth(), 1.8);
  EXPECT_EQ(renderer.lineDashPattern(), (QVector<qreal>{6, 6}));
  EXPECT_NEAR(renderer.strokeColor().alphaF(), 0.48, 0.01);
  renderer.setSelectedTrip(true);
  EXPECT_DOUBLE_EQ(renderer.lineWidth(), 3.4);
  EXPECT_EQ(renderer.lineDashPattern(), (QVector<qreal>{11, 8}));
  EXPECT_NEAR(renderer.strokeColor().alphaF(), 0.96, 0.01);
  renderer.setSelectedTrip(false);
  EXPECT_DOUBLE_EQ(renderer.lineWidth(), 1.8);
}
