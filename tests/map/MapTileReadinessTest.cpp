#include "MapCanvasTestSupport.h"

#include "map/MapNeighborTilePrewarmer.h"
#include "map/MapPrewarmService.h"
#include "map/MapTileReadinessTracker.h"

#include "EventLoop.h"
#include "Settle.h"

#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>

using Kind = MapTileReadinessOutcome::Kind;

namespace {
constexpr MapCoordinate kTarget{31.23, 121.47};
// A point d km north of the target.
MapCoordinate north(double km) { return {kTarget.latitude + km / 111.195, kTarget.longitude}; }

struct Tracker {
  double now = 1000;
  MapTileReadinessTracker tracker;
  Tracker() { tracker.setClockForTesting([this] { return now; }); }
};

std::optional<MapTileReadinessOutcome> start(MapTileReadinessTracker& tracker, double timeout, MapCoordinate at = kTarget,
                                             double altitude = 3000) {
  auto result = std::make_shared<std::optional<MapTileReadinessOutcome>>();
  [](MapTileReadinessTracker& t, MapCoordinate c, double a, double s,
     std::shared_ptr<std::optional<MapTileReadinessOutcome>> out) -> QCoro::Task<> {
    *out = co_await t.waitForRegionReady(c, a, s);
  }(tracker, at, altitude, timeout, result);
  return *result;  // set only when the wait returned at once
}

MapTileReadinessOutcome wait(MapTileReadinessTracker& tracker, double timeout, const std::function<void()>& meanwhile = {},
                             double altitude = 3000) {
  auto task = tracker.waitForRegionReady(kTarget, altitude, timeout);
  if (meanwhile) meanwhile();
  return await(std::move(task));
}
}  // namespace

TEST(MapTileReadinessTracker, CoverageRule) {
  struct Case {
    const char* name;
    MapCoordinate view;
    double viewAltitude, targetAltitude;
    bool covers;
  };
  for (const Case& c : {Case{"3.5 km off at 3 km", north(3.5), 3000, 3000, true},
                        Case{"4 km off at 3 km", north(4), 3000, 3000, false},
                        Case{"12 km over 3 km", kTarget, 12000, 3000, false},
                        Case{"50 m counts as 120 m", kTarget, 400, 50, true},
                        Case{"100 m and 400 m", kTarget, 100, 400, true},
                        Case{"350 m floor", north(0.34), 100, 100, true},
                        Case{"180 km cap", north(181), 1e6, 1e6, false}}) {
    EXPECT_EQ(MapTileReadinessTracker::covers(c.view, c.viewAltitude, kTarget, c.targetAltitude), c.covers) << c.name;
  }
}

TEST(MapTileReadinessTracker, RecentRendersAnswerAtOnce) {
  Tracker t;
  t.tracker.mapDidFinishRendering(true, kTarget, 3000);
  t.now += 60;
  EXPECT_EQ(start(t.tracker, 1), (MapTileReadinessOutcome{Kind::alreadyReady, {}}));
  EXPECT_FALSE(t.tracker.statusBanner());
  // While the map loads, a wait never returns at once.
  t.tracker.mapWillStartLoading();
  EXPECT_EQ(wait(t.tracker, 0.3), (MapTileReadinessOutcome{Kind::timedOut, {}}));
  t.tracker.mapDidFinishLoading(north(500), 3000);
  t.now += 20;  // 80 s after the render
  EXPECT_FALSE(t.tracker.isRecentlyReady(kTarget, 3000));
  // A partial render changes nothing; the seventeenth full render drops the oldest.
  t.tracker.mapDidFinishRendering(false, kTarget, 3000);
  EXPECT_EQ(t.tracker.recentRenderCount(), 0);
  for (int i = 0; i < 17; ++i) t.tracker.mapDidFinishRendering(true, north(i * 10), 3000);
  EXPECT_EQ(t.tracker.recentRenderCount(), 16);
  EXPECT_FALSE(t.tracker.isRecentlyReady(kTarget, 3000));
}

TEST(MapTileReadinessTracker, WaitsEndOnRenderLoadFailureOrTime) {
  Tracker t;
  MapTileReadinessTracker& tracker = t.tracker;
  // A covering render resolves the wait and clears the banner.
  EXPECT_EQ(wait(tracker, 2, [&] {
              EXPECT_EQ(tracker.statusBanner(), MapTileReadinessTracker::kWaitingBanner);
              EXPECT_TRUE(tracker.isWaitingForTiles());
              tracker.mapDidFinishRendering(true, north(3), 3000);
            }),
            (MapTileReadinessOutcome{Kind::rendered, {}}));
  EXPECT_FALSE(tracker.statusBanner());
  // A covering load without a render settles 0.22 s later.
  t.now += 100;
  QElapsedTimer clock;
  clock.start();
  EXPECT_EQ(wait(tracker, 2, [&] { tracker.mapDidFinishLoading(kTarget, 3000); }),
            (MapTileReadinessOutcome{Kind::loadedFallback, {}}));
  EXPECT_GE(clock.elapsed(), 200);
  EXPECT_LT(clock.elapsed(), 1000);
  // A load of another region leaves the wait to its time-out; 10 s is held to 2.4 s, 0 raised to 0.25 s.
  clock.restart();
  EXPECT_EQ(wait(tracker, 0, [&] { tracker.mapDidFinishLoading(north(500), 3000); }),
            (MapTileReadinessOutcome{Kind::timedOut, {}}));
  EXPECT_GE(clock.elapsed(), 200);
  EXPECT_LT(clock.elapsed(), 1200);
  EXPECT_EQ(tracker.statusBanner(), MapTileReadinessTracker::kSlowBanner);
  clock.restart();
  EXPECT_EQ(wait(tracker, 10), (MapTileReadinessOutcome{Kind::timedOut, {}}));
  EXPECT_GE(clock.elapsed(), 2200);
  // Failures resolve with the error and say so; the banner clears 2.2 s later.
  EXPECT_EQ(wait(tracker, 2, [&] { tracker.mapDidFailLoading("offline"); }),
            (MapTileReadinessOutcome{Kind::failed, "offline"}));
  EXPECT_EQ(tracker.statusBanner(), MapTileReadinessTracker::kFailedWaitBanner);
  tracker.mapDidFailLoading("offline");
  EXPECT_EQ(tracker.statusBanner(), MapTileReadinessTracker::kFailedBanner);
  EXPECT_TRUE(runUntil([&] { return !tracker.statusBanner(); }, std::chrono::seconds(4)));
  // Cancelling ends every wait.
  EXPECT_EQ(wait(tracker, 2, [&] { tracker.cancelAllWaiters(); }), (MapTileReadinessOutcome{Kind::cancelled, {}}));
  EXPECT_FALSE(tracker.isWaitingForTiles());
}

TEST(MapNeighborTilePrewarmer, KeysSizesAndOneSnapshotAtATime) {
  EXPECT_EQ(MapNeighborTilePrewarmer::cacheKey({31.23, 121.47}, 1800), "7808_30368_11");
  EXPECT_EQ(MapNeighborTilePrewarmer::cacheKey({31.23, 121.47}, 50), "7808_30368_8");
  EXPECT_EQ(MapNeighborTilePrewarmer::snapshotSize({560, 360}), QSize(320, 220));
  EXPECT_EQ(MapNeighborTilePrewarmer::snapshotSize({2000, 1200}), QSize(640, 420));

  auto tiles = std::make_shared<FlatTiles>();
  MapNeighborTilePrewarmer prewarmer(FlatTiles::cache(tiles));
  QStringList done;
  QObject::connect(&prewarmer, &MapNeighborTilePrewarmer::prewarmed, [&](const QString& key) { done << key; });
  prewarmer.prewarm({95, 0}, 1800);  // invalid: nothing
  EXPECT_FALSE(prewarmer.activeKey());
  prewarmer.prewarm(kTarget, 1800);
  prewarmer.prewarm(kTarget, 1800);  // the same place: the one in flight goes on
  const QString first = *prewarmer.activeKey();
  prewarmer.prewarm(north(50), 1800);  // a new place cancels it
  ASSERT_TRUE(runUntil([&] { return !done.isEmpty(); }));
  // The cancelled snapshot has ended: a snapshot looks at its tiles at least every 50 ms, so its
  // last look is due before a marker of that interval started now, and any picture it was
  // composing is back from the workers.
  QObject marker;
  bool lookedAgain = false;
  QTimer::singleShot(50, &marker, [&] { lookedAgain = true; });
  ASSERT_TRUE(runUntil([&] { return lookedAgain; }));
  ASSERT_TRUE(runUntilIdle());
  EXPECT_EQ(done, QStringList{MapNeighborTilePrewarmer::cacheKey(north(50), 1800)});
  EXPECT_FALSE(prewarmer.hasCached(kTarget, 1800));
  EXPECT_TRUE(prewarmer.hasCached(north(50), 1800));
  prewarmer.prewarm(north(50), 1800);  // cached: nothing
  EXPECT_FALSE(prewarmer.activeKey());
  EXPECT_NE(first, done.front());
}

// One picture of a region 0.94 × the given metres high, as wide as its shape asks; none for a
// place that is not one. The same through the completion.
TEST(MapPrewarmService, SnapshotOfARegion) {
  const MapCoordinate shanghai{31.23, 121.47};
  const mapcanvas::SnapshotOptions options = MapPrewarmService::optionsFor(shanghai, 10'000);
  EXPECT_EQ(options.size, QSize(1440, 920));
  ASSERT_TRUE(options.mapRect);
  const double perMeter = mapcanvas::mapPointsPerMeterAtLatitude(shanghai.latitude);
  EXPECT_NEAR(options.mapRect->height / perMeter, 9'400, 1e-6);
  EXPECT_NEAR(options.mapRect->width / options.mapRect->height, 1440.0 / 920.0, 1e-9);

  const auto image = await(MapPrewarmService::snapshot(shanghai, 10'000, {320, 200}, FlatTiles::cache()));
  ASSERT_TRUE(image);
  EXPECT_EQ(image->size() / image->devicePixelRatio(), QSize(320, 200));
  EXPECT_FALSE(await(MapPrewarmService::snapshot({91, 0}, 10'000, {320, 200}, FlatTiles::cache())));
  std::optional<std::optional<QImage>> handed;
  MapPrewarmService::snapshot(shanghai, 10'000, {320, 200}, [&](std::optional<QImage> i) { handed = std::move(i); },
                              FlatTiles::cache());
  ASSERT_TRUE(runUntil([&] { return handed.has_value(); }));
  EXPECT_TRUE(handed->has_value());
}
