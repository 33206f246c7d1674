/*
 * Drives the walking figure on a simulated clock, so that seconds of walking and waiting pass at
 * once and give the same result on each run. The harness supplies the controller with its time and
 * its scheduler; run then moves the clock in frames, advances the figure and fires the dwells that
 * have come due. The tests cover single walks first, then stopping and pausing, then strolls along
 * a route.
 */
#include "mapstudio/StudioWalkerController.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <numbers>

namespace {

// The walker on a clock the test moves, with dwells that run when the test says.
struct Harness {
  StudioWalkerController walker;
  double now = 100;
  // Keyed by due time, so the first entry is the next to run; a multimap because two dwells may
  // share one time.
  std::multimap<double, std::function<void()>> pending;

  Harness() {
    walker.setClock([this] { return now; });
    walker.setScheduler([this](double seconds, std::function<void()> action) { pending.emplace(now + seconds, std::move(action)); });
  }
  // Frames every 1/60 s for a while; due dwells run in order.
  void run(double seconds) {
    const double end = now + seconds;
    while (now < end - 1e-9) {
      // The last frame is cut short so that the clock lands on the end. The 1e-9 margins absorb
      // rounding from adding 1/60 repeatedly.
      now = std::min(end, now + 1.0 / 60);
      walker.advanceFrame(now);
      while (!pending.empty() && pending.begin()->first <= now + 1e-9) {
        // The action is taken out and erased before it runs, because it may schedule another dwell
        // and so change which entry comes first.
        auto action = std::move(pending.begin()->second);
        pending.erase(pending.begin());
        action();
      }
    }
  }
};

}  // namespace

TEST(StudioWalker, WalkDurationsFollowDistanceWithinTheirBounds) {
  struct Case {
    double distance;
    bool reduceMotion;
    double seconds;
  } cases[] = {{6, false, 0.75}, {190, false, 1.0}, {1000, false, 2.3}, {1000, true, 0.45}, {50, true, 0.18}};
  for (const Case& c : cases) {
    Harness h;
    h.walker.setInitialPosition(QPointF(0, 0));
    h.walker.walk(QPointF(c.distance, 0), c.reduceMotion, nullptr);
    EXPECT_NEAR(h.walker.segmentDuration(), c.seconds, 1e-9) << c.distance;
  }
}

TEST(StudioWalker, ArrivesThenCallsBackWithPhaseAtRest) {
  Harness h;
  int arrived = 0;
  h.walker.walk(QPointF(50, 50), false, [&] { ++arrived; });  // no position yet: there at once
  EXPECT_EQ(arrived, 1);
  EXPECT_FALSE(h.walker.facingLeft());
  // Below 6 points the figure is there at once; the duration test above shows that exactly 6 is
  // still walked.
  h.walker.walk(QPointF(55.9, 50), false, [&] { ++arrived; });  // 5.9 points: at once
  EXPECT_EQ(arrived, 2);
  h.walker.walk(QPointF(55.9 - 190, 50), false, [&] { ++arrived; });
  EXPECT_TRUE(h.walker.facingLeft());
  // The 190 points take 1.0 s, so 0.5 s is halfway and the later 0.6 s goes past the end.
  h.run(0.5);
  EXPECT_EQ(arrived, 2);
  EXPECT_GT(h.walker.phase(), 0);
  EXPECT_GT(h.walker.position()->x(), 55.9 - 190);
  h.run(0.6);
  EXPECT_EQ(arrived, 3);
  EXPECT_EQ(h.walker.phase(), 0);
  EXPECT_NEAR(h.walker.position()->x(), 55.9 - 190, 1e-9);
  h.walker.walk(QPointF(55.9 - 190, 0), false, nullptr);  // straight up faces right
  EXPECT_FALSE(h.walker.facingLeft());
}

TEST(StudioWalker, ReducedMotionKeepsTheLegsStill) {
  Harness h;
  h.walker.setInitialPosition(QPointF(0, 0));
  h.walker.walk(QPointF(1000, 0), true, nullptr);
  // Twenty frames are 0.33 s, inside the 0.45 s this walk takes, so the phase is checked while the
  // figure is moving.
  for (int i = 0; i < 20; ++i) {
    h.run(1.0 / 60);
    EXPECT_EQ(h.walker.phase(), 0);
  }
}

TEST(StudioWalker, StopAllKeepsTheFigureWhereItIsAndCallsNoArrival) {
  Harness h;
  h.walker.setInitialPosition(QPointF(0, 0));
  bool arrived = false;
  h.walker.walk(QPointF(400, 0), false, [&] { arrived = true; });
  h.run(0.5);
  const QPointF stopped = *h.walker.position();
  h.walker.stopAll();
  // Long enough for the whole 400-point walk, so a late arrival would show up.
  h.run(3);
  EXPECT_FALSE(arrived);
  EXPECT_EQ(*h.walker.position(), stopped);
  EXPECT_EQ(h.walker.phase(), 0);
  EXPECT_FALSE(h.walker.isDriving());
}

TEST(StudioWalker, PausedSegmentResumesWhereItStopped) {
  Harness h;
  h.walker.setInitialPosition(QPointF(0, 0));
  bool arrived = false;
  h.walker.walk(QPointF(190, 0), false, [&] { arrived = true; });
  h.run(0.5);
  h.walker.pause();
  const QPointF frozen = *h.walker.position();
  h.run(5);
  EXPECT_EQ(*h.walker.position(), frozen);
  h.walker.resume();
  // Paused time does not count: 0.5 + 0.45 = 0.95 s is short of the 1.0 s walk, and 0.1 more
  // completes it.
  h.run(0.45);
  EXPECT_FALSE(arrived);
  h.run(0.1);
  EXPECT_TRUE(arrived);
}

TEST(StudioWalker, StrollVisitsEveryStopWithADwellEach) {
  Harness h;
  std::vector<std::pair<int, double>> arrivals;
  const double start = h.now;
  h.walker.startRouteStroll({{"a", {0, 0}}, {"b", {155, 0}}, {"c", {155, 310}}}, false,
                            [&](int i) { arrivals.emplace_back(i, h.now - start); });
  EXPECT_TRUE(h.walker.isStrollingAll());
  ASSERT_EQ(arrivals.size(), 1u);  // stop 0 at once
  // A dwell of 1.95 s precedes the 1.35 s leg, and the 0.05 s covers rounding to whole frames. The
  // second leg, twice as long, takes 2.0 s.
  h.run(1.95 + 1.35 + 0.05);
  ASSERT_EQ(arrivals.size(), 2u);
  EXPECT_NEAR(arrivals[1].second, 1.95 + 1.35, 0.05);
  h.run(1.95 + 2.0);
  ASSERT_EQ(arrivals.size(), 3u);
  EXPECT_TRUE(h.walker.isStrollingAll());
  h.run(1.95);
  EXPECT_FALSE(h.walker.isStrollingAll());  // one dwell after the last stop
}

TEST(StudioWalker, AWalkDuringAStrollEndsIt) {
  Harness h;
  int arrivals = 0;
  h.walker.startRouteStroll({{"a", {0, 0}}, {"b", {300, 0}}}, false, [&](int) { ++arrivals; });
  h.walker.walk(QPointF(10, 10), false, nullptr);
  EXPECT_FALSE(h.walker.isStrollingAll());
  // The harness cannot withdraw a scheduled dwell, so one left from the stroll still fires here
  // and must have no effect. Only the arrival at stop 0 counts.
  h.run(8);
  EXPECT_EQ(arrivals, 1);
  h.walker.startRouteStroll({}, false, [&](int) { ++arrivals; });
  EXPECT_FALSE(h.walker.isStrollingAll());
}
