// The region, loading and rendering events of the map, which the photo map's playback and content
// hold-back rely on: one will/did(false) per user gesture, one (true) per animated move, and
// honest tile events.

#include "MapTestSupport.h"

#include "EventLoop.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

using namespace mapcanvas;
using namespace std::chrono_literals;

namespace {

const QStringList kUserPair{"regionWillChange(false)", "regionDidChange(false)"};
const QStringList kFlightPair{"regionWillChange(true)", "regionDidChange(true)"};

void drag(MapView& map, QPoint from, QPoint to, int steps = 8) {
  QTest::mousePress(&map, Qt::LeftButton, {}, from);
  for (int i = 1; i <= steps; ++i) QTest::mouseMove(&map, from + (to - from) * i / steps);
  QTest::mouseRelease(&map, Qt::LeftButton, {}, to);
}

void wheel(MapView& map, QPointF at, int angle) {
  QWheelEvent event(at, map.mapToGlobal(at), QPoint(), QPoint(0, angle), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(&map, &event);
}

}  // namespace

TEST(MapViewEvents, EachDragIsOneUserGestureAndMovesTheMapWithTheCursor) {
  MapFixture f;
  f.delegate.events.clear();
  const Coordinate grabbed = f.map->coordinateFor(QPointF(300, 300));
  drag(*f.map, {300, 300}, {500, 380});
  EXPECT_EQ(f.delegate.only("region"), kUserPair);
  // The ground point that was grabbed is under the cursor where it let go.
  const QPointF now = f.map->pointFor(grabbed);
  EXPECT_NEAR(now.x(), 500, 0.5);
  EXPECT_NEAR(now.y(), 380, 0.5);
  drag(*f.map, {500, 380}, {200, 200});
  EXPECT_EQ(f.delegate.only("region"), kUserPair + kUserPair);
  // Under the click slop a press and release is a click, not a pan.
  QSignalSpy clicks(f.map.get(), &MapView::clicked);
  drag(*f.map, {200, 200}, {202, 201}, 2);
  EXPECT_EQ(f.delegate.only("region").size(), 4);
  EXPECT_EQ(clicks.size(), 1);
}

TEST(MapViewEvents, AFlickGlidesOnAndEndsItsGestureWhenItStops) {
  MapFixture f({31.23, 121.47}, 200'000, true);
  f.delegate.events.clear();
  QTest::mousePress(f.map.get(), Qt::LeftButton, {}, {200, 300});
  for (int x = 220; x <= 400; x += 20) {
    QTest::qWait(4);
    QTest::mouseMove(f.map.get(), {x, 300});
  }
  const double releasedAt = f.map->viewport().center().x;
  QTest::mouseRelease(f.map.get(), Qt::LeftButton, {}, {400, 300});
  EXPECT_EQ(f.delegate.only("region"), QStringList{"regionWillChange(false)"});
  ASSERT_TRUE(runUntil([&] { return f.delegate.only("region").size() == 2; }));
  EXPECT_EQ(f.delegate.only("region"), kUserPair);
  EXPECT_LT(f.map->viewport().center().x, releasedAt);  // kept moving the way it was thrown
}

TEST(MapViewEvents, AnimatedMovesReportTrueOnceAndImmediateOnesFalse) {
  MapFixture f;
  f.delegate.events.clear();
  f.map->setCamera({{48.86, 2.35}, 12'000}, true);
  EXPECT_EQ(f.delegate.only("region"), QStringList{"regionWillChange(true)"});
  ASSERT_TRUE(runUntil([&] { return !f.map->isAnimating(); }));
  EXPECT_EQ(f.delegate.only("region"), kFlightPair);
  EXPECT_NEAR(f.map->camera().center.latitude, 48.86, 1e-6);
  EXPECT_NEAR(f.map->camera().altitude, 12'000, 1);
  // The same place again: nothing moves, nothing is reported.
  f.map->setCamera({{48.86, 2.35}, 12'000}, true);
  EXPECT_FALSE(f.map->isAnimating());
  EXPECT_EQ(f.delegate.only("region").size(), 2);
  // Immediate: a false pair at once, camera read back as set.
  f.delegate.events.clear();
  f.map->setCamera({{-33.87, 151.21}, 950, 30, 45}, false);
  EXPECT_EQ(f.delegate.only("region"), kUserPair);
  const Camera c = f.map->camera();
  EXPECT_NEAR(c.center.longitude, 151.21, 1e-6);
  EXPECT_NEAR(c.altitude, 950, 0.01);
  EXPECT_EQ(c.pitch, 30);  // kept and echoed, not drawn
  EXPECT_EQ(c.heading, 45);
}

TEST(MapViewEvents, AnInterruptedFlightEndsBeforeTheNextBegins) {
  MapFixture f({31.23, 121.47}, 200'000, true);
  f.delegate.events.clear();
  const auto movesOn = [&] {
    const Coordinate from = f.map->centerCoordinate();
    return runUntil([&] {
      const Coordinate now = f.map->centerCoordinate();
      return now.latitude != from.latitude || now.longitude != from.longitude;
    });
  };
  f.map->setCamera({{48.86, 2.35}, 12'000}, true);
  ASSERT_TRUE(movesOn());
  f.map->setCamera({{35.68, 139.69}, 5'000}, true);
  EXPECT_EQ(f.delegate.only("region"), QStringList({"regionWillChange(true)", "regionDidChange(true)", "regionWillChange(true)"}));
  // Grabbing the map stops the flight where it is and starts the user's own gesture.
  ASSERT_TRUE(movesOn());
  drag(*f.map, {400, 300}, {450, 300});
  EXPECT_EQ(f.delegate.only("region"), kFlightPair + kFlightPair + kUserPair);
  EXPECT_FALSE(f.map->isAnimating());
}

TEST(MapViewEvents, AFlightGivenALengthEndsWithinIt) {
  // Shanghai to Paris at street level: the map's own flight takes its longest, 2.4 s.
  MapFixture f({31.23, 121.47}, 2'000, true);
  f.map->setCamera({{48.86, 2.35}, 2'000}, true);
  EXPECT_NEAR(f.map->flightSeconds(), 2.4, 1e-9);
  // The same hop told to take at most 0.2 s lands as one animated move.
  MapFixture g({31.23, 121.47}, 2'000, true);
  g.delegate.events.clear();
  g.map->setCamera({{48.86, 2.35}, 2'000}, true, 0.2);
  EXPECT_NEAR(g.map->flightSeconds(), 0.2, 1e-9);
  ASSERT_TRUE(runUntil([&] { return !g.map->isAnimating(); }));
  EXPECT_NEAR(g.map->centerCoordinate().latitude, 48.86, 1e-6);
  EXPECT_EQ(g.delegate.only("region"), kFlightPair);
}

TEST(MapViewEvents, WheelBurstsZoomAroundTheCursorAsOneGesture) {
  MapFixture f;
  f.delegate.events.clear();
  const QPointF cursor(600, 150);
  const Coordinate under = f.map->coordinateFor(cursor);
  const double zoom = f.map->zoomLevel();
  for (int i = 0; i < 3; ++i) wheel(*f.map, cursor, 120);
  EXPECT_NEAR(f.map->zoomLevel(), zoom + 1.5, 1e-9);
  EXPECT_NEAR(f.map->pointFor(under).x(), cursor.x(), 0.01);
  EXPECT_NEAR(f.map->pointFor(under).y(), cursor.y(), 0.01);
  EXPECT_EQ(f.delegate.only("region"), QStringList{"regionWillChange(false)"});
  ASSERT_TRUE(runUntil([&] { return f.delegate.only("region").size() == 2; }));
  EXPECT_EQ(f.delegate.only("region"), kUserPair);
  // Double-click zooms one whole level in, keys step out and in, each a gesture of its own.
  f.delegate.events.clear();
  QTest::mouseDClick(f.map.get(), Qt::LeftButton, {}, {400, 300});
  ASSERT_TRUE(runUntil([&] { return f.delegate.only("region").size() == 2; }));
  EXPECT_NEAR(f.map->zoomLevel(), std::floor(zoom + 1.5) + 1, 1e-9);
  QTest::keyClick(f.map.get(), Qt::Key_Minus);
  ASSERT_TRUE(runUntil([&] { return f.delegate.only("region").size() == 4; }));
  EXPECT_NEAR(f.map->zoomLevel(), std::floor(zoom + 1.5), 1e-9);
  EXPECT_EQ(f.delegate.only("region"), kUserPair + kUserPair);
}

TEST(MapViewEvents, TilesLoadAndRenderOncePerSettledView) {
  MapFixture f;
  ASSERT_TRUE(f.settle());
  EXPECT_EQ(f.delegate.events.filter("Loading"), QStringList({"willStartLoading", "didFinishLoading"}));
  EXPECT_EQ(f.delegate.events.filter("Rendering"), QStringList({"willStartRendering", "didFinishRendering(true)"}));
  // A drag: rendering starts with the first move and finishes once, after the release.
  f.provider->delay = 30ms;
  f.delegate.events.clear();
  QTest::mousePress(f.map.get(), Qt::LeftButton, {}, {400, 300});
  // Each move's tiles arrive before the next move, while the drag goes on.
  const auto loadsEnded = [&] { return f.delegate.events.filter("Loading").size() % 2 == 0; };
  for (int x = 380; x >= 100; x -= 40) {
    QTest::mouseMove(f.map.get(), {x, 300});
    drainEvents();
    ASSERT_TRUE(runUntil(loadsEnded));
  }
  EXPECT_FALSE(f.delegate.events.contains("didFinishRendering(true)"));
  QTest::mouseRelease(f.map.get(), Qt::LeftButton, {}, {100, 300});
  ASSERT_TRUE(f.settle());
  drainEvents();
  EXPECT_EQ(f.delegate.events.filter("Rendering"), QStringList({"willStartRendering", "didFinishRendering(true)"}));
  EXPECT_EQ(f.delegate.events.filter("Loading").size() % 2, 0);  // every load that started finished
  // A view whose tiles are all cached renders without loading.
  f.delegate.events.clear();
  drag(*f.map, {100, 300}, {400, 300});
  ASSERT_TRUE(f.settle());
  EXPECT_TRUE(f.delegate.events.filter("Loading").isEmpty());
}

TEST(MapViewEvents, FailedTilesAreReportedAndTheRenderIsPartial) {
  MapFixture f;
  ASSERT_TRUE(f.settle());
  f.provider->fails = [](const TileKey& key) { return key.x % 2 == 0; };
  f.delegate.events.clear();
  f.map->setCamera({{-33.87, 151.21}, 40'000}, false);
  ASSERT_TRUE(runUntil([&] { return f.delegate.events.contains("didFinishRendering(false)"); }));
  EXPECT_EQ(f.delegate.events.filter("Loading"), QStringList({"willStartLoading", "didFailLoading"}));
  EXPECT_FALSE(f.delegate.events.contains("didFinishRendering(true)"));
}
