#include "mapcanvas/Camera.h"
#include "mapcanvas/CameraFlight.h"
#include "mapcanvas/Clip.h"
#include "mapcanvas/Geo.h"
#include "mapcanvas/Viewport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace mapcanvas;

TEST(MapGeometry, MapPointsRoundTripAndClampAtTheWorldsEdges) {
  struct Case {
    Coordinate in;
    MapPoint point;
    Coordinate back;
  };
  const double w = kWorldSize;
  const Case cases[] = {
      {{0, 0}, {w / 2, w / 2}, {0, 0}},
      {{0, -180}, {0, w / 2}, {0, -180}},
      {{0, 180}, {w, w / 2}, {0, 180}},               // +180° stays on the eastern edge
      {{0, 540}, {w, w / 2}, {0, 180}},               // wrapped
      {{kMaxLatitude, 0}, {w / 2, 0}, {kMaxLatitude, 0}},
      {{89.9, 10}, {w * 190 / 360, 0}, {kMaxLatitude, 10}},  // beyond the cut: on the edge
      {{-90, 0}, {w / 2, w}, {-kMaxLatitude, 0}},
  };
  for (const Case& c : cases) {
    const MapPoint p = mapPointFor(c.in);
    EXPECT_NEAR(p.x, c.point.x, 1e-3) << c.in.latitude << "," << c.in.longitude;
    EXPECT_NEAR(p.y, c.point.y, 1e-3) << c.in.latitude << "," << c.in.longitude;
    const Coordinate back = coordinateFor(p);
    EXPECT_NEAR(back.latitude, c.back.latitude, 1e-9);
    EXPECT_NEAR(back.longitude, c.back.longitude, 1e-9);
  }
  // Shanghai, both ways, to a millimetre.
  const Coordinate shanghai{31.23, 121.47};
  const Coordinate again = coordinateFor(mapPointFor(shanghai));
  EXPECT_NEAR(again.latitude, shanghai.latitude, 1e-8);
  EXPECT_NEAR(again.longitude, shanghai.longitude, 1e-8);
  EXPECT_FALSE((Coordinate{91, 0}.isValid()));
  EXPECT_FALSE((Coordinate{0, NAN}.isValid()));
}

TEST(MapGeometry, CameraAltitudeAndZoomAgreeBothWays) {
  // A 700-pixel-tall view at 31° N: a photo's 620 m is street level, the globe's 18,000 km a
  // whole hemisphere, the zoom-out limit of 34,000 km below it.
  EXPECT_NEAR(Camera::zoomForAltitude(620, 31, 700), 18.1, 0.1);
  EXPECT_NEAR(Camera::zoomForAltitude(18'000'000, 31, 700), 3.3, 0.1);
  EXPECT_NEAR(Camera::zoomForAltitude(34'000'000, 31, 700), 2.4, 0.1);
  for (double altitude : {60.0, 950.0, 20'000.0, 26'000'000.0}) {
    const double zoom = Camera::zoomForAltitude(altitude, -40, 1000);
    EXPECT_NEAR(Camera::altitudeForZoom(zoom, -40, 1000), altitude, altitude * 1e-9);
  }
  // A view's camera reads back what set it.
  const Viewport v = Viewport::fromCamera({{31.23, 121.47}, 20'000}, QSizeF(1200, 800));
  const Camera c = v.camera();
  EXPECT_NEAR(c.center.latitude, 31.23, 1e-9);
  EXPECT_NEAR(c.center.longitude, 121.47, 1e-9);
  EXPECT_NEAR(c.altitude, 20'000, 1e-6);
}

TEST(MapGeometry, ViewportsStayInsideTheWorld) {
  // Zoomed out past the world and looking beyond its top: the world still fills the view, whose
  // top stops at the world's edge, and x wraps.
  Viewport v(MapPoint{kWorldSize * 1.25, 0}, -3, QSizeF(1600, 1000));
  v = v.clamped();
  EXPECT_NEAR(v.worldPixels(), 1600, 1e-6);
  EXPECT_NEAR(v.center().x, kWorldSize * 0.25, 1e-3);
  EXPECT_NEAR(v.visibleMapRect().minY(), 0, 1e-3);
  // Near the pole the view stops at the world's northern edge.
  Viewport north = Viewport(mapPointFor({kMaxLatitude, 0}), 5, QSizeF(800, 600)).clamped();
  EXPECT_NEAR(north.visibleMapRect().minY(), 0, 1e-3);
  // A point across 180° is drawn on the side the view looks at.
  const Viewport fiji = Viewport(mapPointFor({-17, 179.9}), 8, QSizeF(800, 600)).clamped();
  const QPointF east = fiji.toScreen({mapPointFor({-17, -179.9}).x + fiji.worldOffsetFor(mapPointFor({-17, -179.9})),
                                      mapPointFor({-17, -179.9}).y});
  EXPECT_NEAR(east.x(), 400 + 0.2 / 360 * fiji.worldPixels(), 1e-6);
}

TEST(MapGeometry, LongFlightsRiseMidWayShortOnesDoNot) {
  const QSizeF size(1200, 800);
  auto lowestZoom = [](const CameraFlight& f) {
    double lowest = 99;
    for (int i = 0; i <= 100; ++i) lowest = std::min(lowest, f.at(i / 100.0).zoom());
    return lowest;
  };
  // Shanghai to Paris at city zoom: the flight climbs well above both ends.
  const Viewport shanghai = Viewport::fromCamera({{31.23, 121.47}, 20'000}, size);
  const Viewport paris = Viewport::fromCamera({{48.86, 2.35}, 12'000}, size);
  const CameraFlight hop(shanghai, paris);
  EXPECT_TRUE(hop.isLongHop());
  EXPECT_LT(lowestZoom(hop), std::min(shanghai.zoom(), paris.zoom()) - 5);
  EXPECT_EQ(hop.at(1).center(), paris.center());
  EXPECT_NEAR(hop.at(0).center().x, shanghai.center().x, 1e-3);
  EXPECT_NEAR(hop.at(0).zoom(), shanghai.zoom(), 1e-9);
  EXPECT_DOUBLE_EQ(hop.durationSeconds(), 2.4);
  // A step across town zooms in without climbing.
  const Viewport near = Viewport::fromCamera({{31.25, 121.50}, 8'000}, size);
  const CameraFlight step(shanghai, near);
  EXPECT_FALSE(step.isLongHop());
  EXPECT_GE(lowestZoom(step), shanghai.zoom() - 1e-9);
  EXPECT_LT(step.durationSeconds(), 1);
  // From Fiji to Samoa the flight goes east across 180°, not round the world.
  const Viewport fiji = Viewport::fromCamera({{-17.7, 178.0}, 500'000}, size);
  const Viewport samoa = Viewport::fromCamera({{-13.8, -172.1}, 500'000}, size);
  const CameraFlight east(fiji, samoa);
  EXPECT_GT(east.at(0.5).center().x, fiji.center().x);
}

TEST(MapGeometry, ClippedLinesKeepTheirDashPhaseAndFarPointsBecomeFinite) {
  const QRectF rect(0, 0, 100, 100);
  // Leaves and comes back: two runs, the second starting 180 px down the line.
  const QPolygonF line{{10, 50}, {150, 50}, {150, 80}, {50, 80}};
  const auto runs = Clip::polyline(line, rect);
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].points, (QPolygonF{{10, 50}, {100, 50}}));
  EXPECT_DOUBLE_EQ(runs[0].startLength, 0);
  EXPECT_EQ(runs[1].points, (QPolygonF{{100, 80}, {50, 80}}));
  EXPECT_DOUBLE_EQ(runs[1].startLength, 140 + 30 + 50);
  // A street-level line from a billion pixels away arrives cut to the view.
  const auto far = Clip::polyline(QPolygonF{{-1e9, 40}, {1e9, 60}}, rect);
  ASSERT_EQ(far.size(), 1u);
  EXPECT_NEAR(far[0].points.front().x(), 0, 1e-6);
  EXPECT_NEAR(far[0].points.back().x(), 100, 1e-6);
  // An area around the view fills it; one beside it vanishes.
  const QPolygonF around{{-1e9, -1e9}, {1e9, -1e9}, {1e9, 1e9}, {-1e9, 1e9}};
  EXPECT_EQ(Clip::polygon(around, rect).boundingRect(), rect);
  EXPECT_TRUE(Clip::polygon(QPolygonF{{200, 0}, {300, 0}, {300, 50}}, rect).isEmpty());
}
