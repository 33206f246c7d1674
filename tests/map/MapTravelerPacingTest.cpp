/*
 * Checks the numbers behind a traveler's leg: how distance and altitude choose its kind, durations
 * and camera heights, how the plan's curves run, and how frame timestamps become progress. Planner
 * and plan are tested as plain calculations, mostly with points due north of one start so that
 * distance is what varies. The stepper is fed timestamps by hand together with the generation
 * number that start returned. It counts a frame only if that number is current and the clock is
 * neither paused nor stopped.
 */
#include "map/MapTravelerClockStepper.h"
#include "map/MapTravelerPacingPlanner.h"

#include "MapTestPoints.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using Kind = MapTravelerTransitionKind;

// A point `meters` north of Shanghai along its meridian.
MapCoordinate north(double meters) {
  // Metres become kilometres and then degrees of latitude. The longitude stays fixed, so the
  // result does not depend on how meridians narrow towards the pole.
  return {maptest::kShanghaiLat + meters / 1000 / maptest::kKmPerDegree, maptest::kShanghaiLon};
}
const MapCoordinate kStart = north(0);

struct PlanCase {
  const char* name;
  MapCoordinate to;
  double current;
  double target;
  bool reduceMotion;
  Kind kind;
  double walk;  // NaN: not checked
  double dwell;
  double tileWait;
};

TEST(MapTravelerPacingPlanner, ClassifiesAndPacesLegsByDistance) {
  const double any = std::nan("");
  // Borders are tried a little to either side, because a computed distance need not hit them
  // exactly. The limit of a walk moves with the target altitude: under 450 m a leg of 1,700 m
  // already glides, under 1,800 m one of 3,499.9 m still walks.
  const PlanCase cases[] = {
      {"14 m is no walk", north(14), 1800, 1800, false, Kind::zeroDistance, 0, 1.05, 0.85},
      {"14 m, reduced", north(14), 1800, 1800, true, Kind::zeroDistance, 0, 0.75, 0.85},
      {"15 m walks", north(15.2), 1800, 1800, false, Kind::localWalk, any, 1.25, 0.95},
      {"latitude 91", {91, 0}, 1800, 1800, false, Kind::zeroDistance, 0, 1.05, 0.85},
      {"1,700 m under a 450 m target glides", north(1700), 450, 450, false, Kind::regionalGlide, any, 1.35, 1.45},
      {"3,500 m at 1,800 m walks", north(3499.9), 1800, 1800, false, Kind::localWalk, any, 1.25, 0.95},
      {"3,501 m at 1,800 m glides", north(3501.5), 1800, 1800, false, Kind::regionalGlide, any, 1.35, 1.45},
      {"45 km glides", north(44'999), 1800, 1800, false, Kind::regionalGlide, any, 1.35, 1.45},
      {"45,001 m hops", north(45'002), 1800, 1800, false, Kind::longHopTransition, any, 1.5, 1.9},
      {"1,000 km hop", north(1'000'000), 1800, 1800, false, Kind::longHopTransition, 6.3, 1.5, 1.9},
      {"1,000 km hop, reduced", north(1'000'000), 1800, 1800, true, Kind::longHopTransition, 1.5, 1.05, 1.9},
  };
  for (const PlanCase& c : cases) {
    SCOPED_TRACE(c.name);
    const MapTravelerLegPlan plan = MapTravelerPacingPlanner::plan(kStart, c.to, c.current, c.target, c.reduceMotion);
    EXPECT_EQ(plan.kind, c.kind);
    // NaN fails any comparison, so rows without an expected duration must skip the check.
    if (!std::isnan(c.walk)) { EXPECT_NEAR(plan.walkDuration, c.walk, 0.01); }
    EXPECT_DOUBLE_EQ(plan.dwellDuration, c.dwell);
    EXPECT_DOUBLE_EQ(plan.tileWaitTimeout, c.tileWait);
    EXPECT_EQ(plan.pauseStrideInMidFlight, c.kind == Kind::longHopTransition);
    if (c.kind == Kind::zeroDistance) { EXPECT_DOUBLE_EQ(plan.cruiseAltitude, plan.targetAltitude); }
  }
  // An unusable end point gives distances of 0, not a number worked out from latitude 91.
  const MapTravelerLegPlan invalid = MapTravelerPacingPlanner::plan({0, 0}, {91, 0}, 1800, 1800, false);
  EXPECT_EQ(invalid.distanceMeters, 0);
  EXPECT_EQ(invalid.projectedDistanceMeters, 0);
}

TEST(MapTravelerPacingPlanner, NormalisesAltitudes) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Zero, negative and NaN targets fall back to 1800, not to the current altitude of 900.
  for (double target : {0.0, -5.0, nan}) {
    EXPECT_DOUBLE_EQ(MapTravelerPacingPlanner::plan(kStart, north(500), 900, target, false).targetAltitude, 1800);
  }
  // A positive target that is too low is raised to 450, while a start altitude of 0 takes over the
  // target, here 3000.
  EXPECT_DOUBLE_EQ(MapTravelerPacingPlanner::plan(kStart, north(500), 900, 100, false).targetAltitude, 450);
  EXPECT_DOUBLE_EQ(MapTravelerPacingPlanner::plan(kStart, north(500), 0, 3000, false).startAltitude, 3000);
  EXPECT_EQ(MapTravelerTransition::fromRawValue("longHopTransition"), Kind::longHopTransition);
  EXPECT_EQ(MapTravelerTransition::fromRawValue("teleport"), std::nullopt);
}

TEST(MapTravelerPacingPlanner, AntimeridianLegTakesTheShortWay) {
  // 179.9° E to 179.9° W is about 22 km, not half the globe.
  const MapTravelerLegPlan plan = MapTravelerPacingPlanner::plan({0, 179.9}, {0, -179.9}, 1800, 1800, false);
  EXPECT_EQ(plan.kind, Kind::regionalGlide);
  // 0.2° of longitude on the equator at about 111.2 km per degree is 22.24 km; the other way round
  // would be 359.8° and a long hop.
  EXPECT_NEAR(plan.distanceMeters, 22'239, 50);
}

TEST(MapTravelerLegPlan, CurvesEaseTheCameraAndTheStride) {
  MapTravelerLegPlan plan = MapTravelerPacingPlanner::plan(kStart, north(30'000), 2000, 3000, false);
  EXPECT_DOUBLE_EQ(plan.cameraAltitude(0), 2000);
  EXPECT_NEAR(plan.cameraAltitude(1), 3000, 1e-6);
  // The check at mid-leg shows a rise only if the cruise altitude lies above both ends, 2000 and
  // 3000.
  ASSERT_GT(plan.cruiseAltitude, 3000);
  EXPECT_NEAR(plan.cameraAltitude(0.5), plan.cruiseAltitude, 1e-6);
  // The centre blend is finished at 0.36 of the leg, so 0.18 is its midpoint and gives one half.
  // Progress below 0 is held at 0.
  EXPECT_NEAR(plan.cameraCenterBlend(0.18), 0.5, 1e-9);
  EXPECT_DOUBLE_EQ(plan.cameraCenterBlend(0.36), 1);
  EXPECT_DOUBLE_EQ(plan.cameraCenterBlend(-0.1), 0);
  EXPECT_DOUBLE_EQ(MapTravelerLegPlan::smootherstep(std::nan("")), 0);
  EXPECT_DOUBLE_EQ(MapTravelerLegPlan::smootherstep(0.5), 0.5);
  const MapTravelerLegPlan walk = MapTravelerPacingPlanner::plan(kStart, north(800), 1800, 1800, false);
  const MapTravelerLegPlan hop = MapTravelerPacingPlanner::plan(kStart, north(500'000), 1800, 1800, false);
  // Halfway, a walk strides and a hop does not; the hop strides only near its ends, here at 0.1
  // and 0.9. True as the second argument stops the stride, and so does progress 1.
  EXPECT_TRUE(walk.shouldAnimateStride(0.5, false));
  EXPECT_FALSE(hop.shouldAnimateStride(0.5, false));
  EXPECT_TRUE(hop.shouldAnimateStride(0.1, false));
  EXPECT_TRUE(hop.shouldAnimateStride(0.9, false));
  EXPECT_FALSE(walk.shouldAnimateStride(0.5, true));
  for (const MapTravelerLegPlan& p : {walk, hop}) EXPECT_FALSE(p.shouldAnimateStride(1, false));
}

TEST(MapTravelerClockStepper, StepsCappedFramesOfTheCurrentGeneration) {
  // The frame cap is itself kept in bounds: 1 comes down to 0.1 and 0 goes up to 0.01.
  EXPECT_DOUBLE_EQ(MapTravelerClockStepper(1).maxFrameDelta(), 0.1);
  EXPECT_DOUBLE_EQ(MapTravelerClockStepper(0).maxFrameDelta(), 0.01);

  MapTravelerClockStepper zero;
  // A leg of no duration completes on its first frame, even one stamped with the start time.
  const quint64 g0 = zero.start(0, 10);
  EXPECT_TRUE(zero.step(10, g0).completed);

  MapTravelerClockStepper clock;
  const quint64 old = clock.start(1, 0);
  const quint64 g = clock.start(1, 0);
  EXPECT_NE(old, g);
  EXPECT_DOUBLE_EQ(clock.step(0.02, g).advancedDelta, 0.02);
  // An ignored frame must not move the last timestamp either. Had it been set to 0.5, the frame at
  // 0.52 would add 0.02 instead of the capped 0.04.
  const auto stale = clock.step(0.5, old);  // a frame of the earlier leg
  EXPECT_TRUE(stale.ignored);
  EXPECT_DOUBLE_EQ(stale.progress, 0.02);
  EXPECT_DOUBLE_EQ(clock.step(0.52, g).advancedDelta, 0.04);  // a 0.5 s stall adds 0.04
  EXPECT_DOUBLE_EQ(clock.step(0.52, g).advancedDelta, 0);     // same timestamp
  EXPECT_DOUBLE_EQ(clock.step(0.4, g).advancedDelta, 0);      // earlier one
  clock.pause();
  EXPECT_TRUE(clock.step(0.6, g).ignored);
  // The resume time becomes the new base, so the jump from 0.52 to 100 does not even count as one
  // capped step.
  clock.resume(100);
  EXPECT_NEAR(clock.step(100.01, g).advancedDelta, 0.01, 1e-9);  // only the time since the resume
  clock.stop();
  EXPECT_TRUE(clock.step(100.02, g).ignored);
}

}  // namespace
