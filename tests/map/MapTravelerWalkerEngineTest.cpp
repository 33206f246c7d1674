/*
 * Walks the traveler figure over a real map canvas and checks where figure and camera stand as
 * frames pass. A test hands the engine a leg through sync and then moves time itself with frames,
 * which raises the clock value and calls the engine with it. The end of a leg is read from the
 * coordinator as an early outcome, which stays there because no test waits for the leg's token.
 * Map animations are off, so that a camera position can be read right after a frame.
 */
#include "MapCanvasTestSupport.h"

#include "map/MapTravelerLegCoordinator.h"
#include "map/MapTravelerPacingPlanner.h"
#include "map/MapTravelerWalkerEngine.h"
#include "map/NativeMapCanvas.h"
#include "map/PhotoMapBubblePinLoader.h"
#include "map/WalkingTravelerAnnotation.h"
#include "map/WalkingTravelerAnnotationView.h"

#include "EventLoop.h"
#include "ManualClock.h"

#include <QApplication>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

struct Walker {
  PhotoMapBubblePinLoader loader;
  NativeMapCanvas canvas{nullptr, FlatTiles::cache(), &loader};
  ManualClock clock;
  MapTravelerLegCoordinator coordinator{clock};
  // Declared after the canvas and the coordinator it points to, so it is built after them and
  // destroyed before them. The canvas and its loader stand in the same order for the same reason.
  MapTravelerWalkerEngine engine{&canvas.mapView(), &coordinator};
  double now = 100;
  std::vector<QUuid> finished;

  Walker() {
    canvas.mapView().setAnimationsEnabled(false);
    canvas.resize(800, 600);
    canvas.mapView().setCamera({{31.23, 121.47}, 3000}, false);
    canvas.show();
    QApplication::processEvents();
    // The lambda keeps this Walker's address, so a Walker must stay where it was built; the tests
    // hold it as a local.
    engine.setClockForTesting([this] { return now; });
    engine.setFramesForTesting(true);
  }
  // A walked leg east (or west) of Shanghai.
  static WalkingTravelerLeg leg(double toLon, double targetAltitude = 1800, bool reduceMotion = false) {
    WalkingTravelerLeg l;
    l.active = true;
    l.fromLat = l.toLat = 31.23;
    l.fromLon = 121.47;
    l.toLon = toLon;
    l.targetAltitude = targetAltitude;
    // A target altitude of 0 stays in the leg, where it means that the camera is left alone. The
    // plan gets 3000 instead, the altitude the camera starts from, because the planner would turn
    // 0 into its own default.
    l.plan = MapTravelerPacingPlanner::plan(l.fromCoord(), l.toCoord(), 3000, targetAltitude > 0 ? targetAltitude : 3000,
                                            reduceMotion);
    l.duration = l.plan->walkDuration;
    l.reduceMotion = reduceMotion;
    return l;
  }
  // Frames of 1/60 s for the given seconds.
  void frames(double seconds) {
    // Rounding keeps a count that comes out a hair below a whole number from losing a frame: 0.1 s
    // is 6 frames and 1.0 / 60 is exactly one.
    for (long i = 0; i < std::lround(seconds * 60); ++i) {
      now += 1.0 / 60;
      engine.advanceFrame(now);
    }
  }
  bool reported(const WalkingTravelerLeg& l) {
    // Events run first, so that a report still in the queue arrives before the coordinator is
    // asked.
    QApplication::processEvents();
    return coordinator.hasEarlyOutcome(l.token);
  }
  mapcanvas::Coordinate position() const { return engine.annotation()->coordinate(); }
};

TEST(MapTravelerWalkerEngine, WalksLegsWithTheCameraFollowing) {
  Walker w;
  const WalkingTravelerLeg east = Walker::leg(121.50);  // ~2.9 km, a local walk
  w.engine.sync(east);
  ASSERT_TRUE(w.engine.annotation());
  EXPECT_TRUE(w.engine.isWalking());
  EXPECT_NEAR(w.position().longitude, 121.47, 1e-9);
  w.engine.sync(east);  // the same leg again changes nothing
  EXPECT_EQ(w.engine.stepper().elapsed(), 0);
  auto* view = dynamic_cast<WalkingTravelerAnnotationView*>(w.canvas.mapView().viewFor(w.engine.annotation().get()));
  w.canvas.mapView().layoutAnnotationsNow();
  // Looked up again because the layout may have made the view only now; the test asserts on this
  // second result.
  view = dynamic_cast<WalkingTravelerAnnotationView*>(w.canvas.mapView().viewFor(w.engine.annotation().get()));
  ASSERT_NE(view, nullptr);
  EXPECT_FALSE(view->facingLeft());

  // At 36 % of the walk the camera has caught up with the figure.
  w.frames(east.plan->walkDuration * 0.37);
  // 0.37 lies just past 0.36, where the plan's centre blend reaches 1, so camera and figure must
  // share a longitude.
  const auto cam = w.canvas.mapView().camera();
  EXPECT_NEAR(cam.center.longitude, w.position().longitude, 1e-6);
  EXPECT_NE(view->stepPhase(), 0);  // striding

  // Paused, frames add nothing; thawed, it goes on from the same progress.
  w.engine.sync(east.withPaused(true));
  const double elapsed = w.engine.stepper().elapsed();
  w.frames(1);
  EXPECT_EQ(w.engine.stepper().elapsed(), elapsed);
  // The hour passes while the leg is still paused. If the engine measured from the last frame
  // before the pause, the thaw would add more than the 0.1 s of frames that follow.
  w.now += 3600;
  w.engine.sync(east.withPaused(false));
  w.frames(0.1);
  EXPECT_NEAR(w.engine.stepper().elapsed(), elapsed + 0.1, 0.02);
  // A full walk's worth of frames is more than what is left, so the leg surely ends; the surplus
  // must not carry the figure past its destination.
  w.frames(east.plan->walkDuration);
  EXPECT_TRUE(w.reported(east));
  EXPECT_NEAR(w.position().longitude, 121.50, 1e-9);
  EXPECT_EQ(view->stepPhase(), 0);  // arrived, standing

  // West: facing left.
  const WalkingTravelerLeg west = Walker::leg(121.44);
  w.engine.sync(west);
  w.frames(0.1);
  EXPECT_TRUE(w.engine.annotation()->facingLeft);

  // The hidden leg takes the figure off the map.
  w.engine.sync(WalkingTravelerLeg::hidden());
  EXPECT_FALSE(w.engine.annotation());
  EXPECT_TRUE(w.canvas.mapView().annotations().empty() ||
              std::none_of(w.canvas.mapView().annotations().begin(), w.canvas.mapView().annotations().end(),
                           [](const mapcanvas::AnnotationPtr& a) {
                             // Other annotations may stay on the map, so only the traveler's type
                             // is looked for.
                             return dynamic_cast<WalkingTravelerAnnotation*>(a.get()) != nullptr;
                           }));
}

TEST(MapTravelerWalkerEngine, EdgeLegs) {
  {
    SCOPED_TRACE("a standing leg or a 0.05 s walk puts the figure there at once");
    Walker w;
    const WalkingTravelerLeg stand = WalkingTravelerLeg::standing({31.3, 121.5}, true, false, false);
    w.engine.sync(stand);
    EXPECT_FALSE(w.engine.isWalking());
    EXPECT_NEAR(w.position().latitude, 31.3, 1e-9);
    EXPECT_TRUE(w.reported(stand));
    WalkingTravelerLeg quick = Walker::leg(121.50);
    // Without a plan the engine has only the duration to go by, and 0.05 s is too short to be
    // walked.
    quick.plan.reset();
    quick.duration = 0.05;
    w.engine.sync(quick);
    EXPECT_NEAR(w.position().longitude, 121.50, 1e-9);
    EXPECT_TRUE(w.reported(quick));
  }
  {
    SCOPED_TRACE("no target altitude: the figure moves, the camera does not");
    Walker w;
    const auto before = w.canvas.mapView().camera();
    const WalkingTravelerLeg leg = Walker::leg(121.50, 0);
    w.engine.sync(leg);
    // The extra 0.1 s makes up for a frame count that was rounded down.
    w.frames(leg.plan->walkDuration + 0.1);
    EXPECT_TRUE(w.reported(leg));
    EXPECT_NEAR(w.position().longitude, 121.50, 1e-9);
    EXPECT_NEAR(w.canvas.mapView().camera().center.longitude, before.center.longitude, 1e-9);
  }
  {
    SCOPED_TRACE("reduce motion glides without a stride");
    Walker w;
    const WalkingTravelerLeg leg = Walker::leg(121.50, 1800, true);
    w.engine.sync(leg);
    w.frames(0.3);
    EXPECT_EQ(w.engine.annotation()->stepPhase, 0);
  }
  {
    SCOPED_TRACE("across the antimeridian the figure walks the short way and faces east");
    Walker w;
    WalkingTravelerLeg leg;
    leg.active = true;
    leg.fromLat = leg.toLat = -17;
    // Eastwards over the line this is 0.04°, westwards 359.96°. Plain subtraction of the
    // longitudes would give a negative number and turn the figure to the left.
    leg.fromLon = 179.98;
    leg.toLon = -179.98;
    leg.targetAltitude = 1800;
    leg.duration = 2;
    w.engine.sync(leg);
    EXPECT_FALSE(w.engine.annotation()->facingLeft);
    // The position is checked after each frame, because a path through 0° would still end in the
    // right place. The limit of 600 frames, or 10 s, ends the loop if the 2 s leg never does.
    for (int i = 0; i < 600 && w.engine.isWalking(); ++i) {
      w.frames(1.0 / 60);
      EXPECT_GT(std::abs(w.position().longitude), 179.9);
    }
    EXPECT_TRUE(w.reported(leg));
  }
  {
    SCOPED_TRACE("an invalid destination is reported at once and leaves the figure");
    Walker w;
    WalkingTravelerLeg leg = Walker::leg(121.50);
    // Changed after the plan was made, so the plan still holds usable numbers and the engine has
    // to notice the bad coordinate itself.
    leg.toLat = 91;
    w.engine.sync(leg);
    EXPECT_FALSE(w.engine.annotation());
    // The report matters even though nothing moved: a caller waiting for this token would
    // otherwise sit there until its time-out.
    EXPECT_TRUE(w.reported(leg));
  }
}

TEST(WalkingTravelerAnnotationView, PoseStandsOnTheGroundAndBobs) {
  const auto standing = WalkingTravelerAnnotationView::shapesFor(0, false);
  EXPECT_NEAR(standing.figure.boundingRect().bottom(), 43, 1e-9);
  EXPECT_NEAR(standing.hat.boundingRect().top(), 11 - 10.2, 1e-9);
  // At a quarter turn the sine is 1 and the bob is at its full height. With y growing downwards,
  // the top of the hat goes from 0.8 to -2.2.
  const auto mid = WalkingTravelerAnnotationView::shapesFor(M_PI / 2, false);
  EXPECT_NEAR(mid.hat.boundingRect().top(), 11 - 3 - 10.2, 1e-9);  // bobbed 3 px up
  // Facing left puts the backpack on the right.
  EXPECT_DOUBLE_EQ(WalkingTravelerAnnotationView::shapesFor(0, true).pack.boundingRect().left(), 24.5);
  EXPECT_DOUBLE_EQ(standing.pack.boundingRect().left(), 13.5);
}

}  // namespace
