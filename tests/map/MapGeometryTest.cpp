/*
 * Pins the map's framing arithmetic (centre, camera altitude, globe anchor, distance) to
 * hand-computed numbers, including the empty, single-point and out-of-range inputs.
 */
#include "map/MapGeometry.h"
#include "map/MapPhotoPoint.h"

#include <gtest/gtest.h>

#include <numbers>

namespace {

MapPhotoPoint at(double lat, double lon) {
  MapPhotoPoint p;
  p.latitude = lat;
  p.longitude = lon;
  return p;
}

TEST(MapGeometryTest, CentreAndFramingAltitude) {
  EXPECT_EQ(MapGeometry::center({}), (MapCoordinate{20, 125}));
  EXPECT_EQ(MapGeometry::center({at(10, 100), at(20, 110)}), (MapCoordinate{15, 105}));
  EXPECT_EQ(MapGeometry::altitude({}), 30000000);
  // A single point spans 0°, so padding has nothing to scale and the lower limit of 1200 decides.
  for (const double padding : {1.9, 2.2, 3.6, 13.0}) EXPECT_EQ(MapGeometry::altitude({at(31, 121)}, padding), 1200);
  // A 1° span gives 111000 × 1.9 = 210900 with the default padding; the overview's 399600 is
  // 111000 × 3.6.
  EXPECT_NEAR(MapGeometry::altitude({at(-0.5, 10), at(0.5, 10)}), 210900, 1e-6);
  EXPECT_NEAR(MapGeometry::overviewAltitude({at(-0.5, 10), at(0.5, 10)}), 399600, 1e-6);
  // At 85° the longitude span is weighted by 0.18, not by cos 85°.
  EXPECT_NEAR(MapGeometry::altitude({at(85, 0), at(85, 10)}, 1), 10 * 111000 * 0.18, 1e-6);
  // A span of 160° by 340° is held at the upper limit.
  EXPECT_EQ(MapGeometry::altitude({at(-80, -170), at(80, 170)}), 34000000);
}

TEST(MapGeometryTest, GlobeAnchorAndDistance) {
  const QPointF centre = MapGeometry::globeAnchor({20, 100});
  EXPECT_NEAR(centre.x(), 0.5, 1e-12);
  EXPECT_NEAR(centre.y(), 0.5, 1e-12);
  const QPointF equator = MapGeometry::globeAnchor({0, 100});
  EXPECT_NEAR(equator.x(), 0.5, 1e-12);
  // Matches 0.5 + 0.46 × sin 20° ≈ 0.6573, so y grows towards the south.
  EXPECT_NEAR(equator.y(), 0.657, 5e-4);
  EXPECT_EQ(MapGeometry::globeAnchor({0, -170}).x(), 0.84);  // 190° becomes −170°, x 0.96 is clamped

  EXPECT_EQ(MapGeometry::distanceKm({31, 121}, {31, 121}), 0);
  // One degree of arc on a sphere 12742 km across, about 111.19 km.
  EXPECT_NEAR(MapGeometry::distanceKm({10, 50}, {11, 50}), 12742 * std::numbers::pi / 360, 1e-9);
  EXPECT_NEAR(MapGeometry::distanceKm({0, 0}, {0, 180}), 12742 * std::numbers::pi / 2, 1e-6);
}

}  // namespace
