/*
 * Takes the current leg through sync() and turns it into figure and camera movement on the map. A
 * new token resets the clock, then either places the figure at once or builds a path and starts
 * the frame timer. Each frame steps the clock, eases its progress, and derives the position,
 * stride and camera from it. The frame that completes the leg stops the timer and queues a report
 * to the coordinator. Map and coordinator are held by guarded pointers, since either may go away
 * first.
 */
#include "MapTravelerWalkerEngine.h"

#include "DisplayFramePacer.h"
#include "MapCurvedArcBuilder.h"
#include "MapTravelerLegCoordinator.h"
#include "MapTravelerPacingPlanner.h"
#include "WalkingTravelerAnnotation.h"
#include "WalkingTravelerAnnotationView.h"

#include "mapcanvas/MapView.h"

#include <algorithm>
#include <cmath>

namespace {
// Eastward degrees from a to b the short way, so a leg across 180° does not sweep the globe.
double eastward(double a, double b) { return std::remainder(b - a, 360.0); }
// Brings a longitude back within ±180°, so 190 becomes -170.
double wrapped(double lon) { return std::remainder(lon, 360.0); }
}  // namespace

MapTravelerWalkerEngine::MapTravelerWalkerEngine(mapcanvas::MapView* map, MapTravelerLegCoordinator* coordinator,
                                                 QObject* parent)
    : QObject(parent), map_(map), coordinator_(coordinator) {
  frames_.setTimerType(Qt::PreciseTimer);
  connect(&frames_, &QTimer::timeout, this, [this] { advanceFrame(now()); });
}

MapTravelerWalkerEngine::~MapTravelerWalkerEngine() { stopDrivers(); }

double MapTravelerWalkerEngine::now() const { return now_ ? now_() : DisplayFramePacer::mediaTime(); }

void MapTravelerWalkerEngine::sync(const WalkingTravelerLeg& leg) {
  if (!map_) return;
  if (!leg.active) {
    stopAndHide();
    return;
  }
  // For a token already taken, only the pause flag is applied; other changed fields have no effect
  // until a leg with a new token arrives.
  if (lastToken_ == leg.token) {
    setPaused(leg.paused);
    return;
  }
  stopDrivers();
  stepper_.stop();
  // Remembered before the validity check, so repeated syncs of a leg that cannot be walked report
  // it only once.
  lastToken_ = activeToken_ = leg.token;
  reduceMotion_ = leg.reduceMotion;
  isExternallyPaused_ = leg.paused;
  const MapCoordinate from = leg.fromCoord(), to = leg.toCoord();
  if (!MapTravelerPacingPlanner::isValid(to)) {
    notifyFinished(leg.token);  // nowhere to go; the figure stays where it is
    return;
  }
  const mapcanvas::Camera camera = map_->camera();
  MapTravelerLegPlan plan;
  if (leg.plan) {
    plan = *leg.plan;
  } else {
    // The map's altitude is used as the start, and also as the target when the leg names none.
    const double current = std::max(camera.altitude, 220.0);
    plan = MapTravelerPacingPlanner::plan(from, to, current, leg.targetAltitude > 0 ? leg.targetAltitude : current,
                                          leg.reduceMotion);
  }
  const bool startValid = MapTravelerPacingPlanner::isValid(from);
  // Without a valid start there is nothing to walk from, and a duration under 0.08 s asks for an
  // immediate placement even if the plan has a longer walk.
  const bool jump = plan.kind == MapTravelerTransitionKind::zeroDistance || !startValid || leg.duration < 0.08;
  const bool facingLeft = startValid && eastward(from.longitude, to.longitude) < 0;
  if (!annotation_) {
    // A new figure is added where the leg begins, or at its end for a jump, so it does not appear
    // elsewhere first.
    const MapCoordinate at = jump ? to : from;
    annotation_ = std::make_shared<WalkingTravelerAnnotation>(mapcanvas::Coordinate{at.latitude, at.longitude});
    annotation_->facingLeft = facingLeft;
    map_->addAnnotation(annotation_);
  }
  annotation_->facingLeft = facingLeft;
  if (jump) {
    annotation_->setCoordinate({to.latitude, to.longitude});
    annotation_->stepPhase = 0;
    if (auto* view = dynamic_cast<WalkingTravelerAnnotationView*>(map_->viewFor(annotation_.get()))) {
      view->updatePose(0, facingLeft);
    }
    lastPosePhase_ = 0;
    lastPoseFacingLeft_ = facingLeft;
    notifyFinished(leg.token);
    return;
  }
  path_ = MapCurvedArcBuilder::curvedCoordinates({from, to});
  // advanceFrame() needs at least one segment, so a curve with fewer than two points is replaced
  // by the straight pair.
  if (path_.size() < 2) path_ = {from, to};
  activePlan_ = plan;
  startCamCenter_ = {camera.center.latitude, camera.center.longitude};
  targetCamAlt_ = leg.targetAltitude;
  phase_ = 0;
  lastPosePhase_ = -999;  // draws on the first frame
  // NaN marks that no camera has been set for this leg, which makes the first frame set one.
  lastCamLat_ = lastCamLon_ = lastCamAlt_ = std::nan("");
  // The plan's walk time takes precedence over the leg's duration, and neither may go below 0.35
  // s.
  const double walk = std::max(plan.walkDuration > 0 ? plan.walkDuration : leg.duration, 0.35);
  activeGeneration_ = stepper_.start(walk, now());
  // The clock is started before it is paused because pause() does nothing on a stopped clock; the
  // leg then waits at zero.
  if (isExternallyPaused_) stepper_.pause();
  startDrivers();
}

void MapTravelerWalkerEngine::setPaused(bool paused) {
  if (paused == isExternallyPaused_) return;
  isExternallyPaused_ = paused;
  if (paused) {
    stepper_.pause();
  } else {
    stepper_.resume(now());
  }
  // With no leg in progress only the flag changes, and there are no frames to stop or start.
  if (!stepper_.isRunning()) return;
  if (paused) {
    frames_.stop();
  } else {
    startDrivers();
  }
}

void MapTravelerWalkerEngine::stopAndHide() {
  stopDrivers();
  stepper_.stop();
  if (map_ && annotation_) map_->removeAnnotation(annotation_);
  annotation_.reset();
  activePlan_.reset();
  activeToken_.reset();
  // Forgetting the token lets the same leg be walked again from its start if it is synced later.
  lastToken_.reset();
  isExternallyPaused_ = false;
}

void MapTravelerWalkerEngine::startDrivers() {
  frames_.stop();
  // While paused the timer stays off; setPaused(false) comes back here to start it.
  if (manualFrames_ || isExternallyPaused_) return;
  // Rounded down: a timer a little early steps a little less, one late would drop a frame.
  frames_.start(int(std::floor(DisplayFramePacer::frameInterval() * 1000)));
}

void MapTravelerWalkerEngine::stopDrivers() { frames_.stop(); }

void MapTravelerWalkerEngine::advanceFrame(double now) {
  // If the map, figure or path is gone, the leg ends here without a report to the coordinator.
  if (!map_ || !annotation_ || path_.size() < 2) {
    stopDrivers();
    stepper_.stop();
    return;
  }
  const MapTravelerClockStepper::StepResult step = stepper_.step(now, activeGeneration_);
  if (step.ignored) return;
  const double m = MapTravelerLegPlan::smootherstep(step.progress) * double(path_.size() - 1);
  // On a path of 5 points, an eased progress of 0.6 gives m = 2.4: segment 2, 40 % along. At the
  // end m = 4 would point past the last segment, so i is held at 3 and f becomes 1, which is the
  // last point.
  const size_t i = std::min(size_t(m), path_.size() - 2);
  const double f = m - double(i);
  const MapCoordinate position{path_[i].latitude + (path_[i + 1].latitude - path_[i].latitude) * f,
                               wrapped(path_[i].longitude + eastward(path_[i].longitude, path_[i + 1].longitude) * f)};
  const bool striding = activePlan_ ? activePlan_->shouldAnimateStride(step.progress, reduceMotion_)
                                    : !reduceMotion_ && !step.completed;
  double stepPhase = 0;
  if (striding) {
    // Advances by the capped delta, so a stalled frame does not make the legs jump. A 0.04 s frame
    // adds 0.232. While the stride is paused the pose is 0 but phase_ is kept, and the legs
    // continue from it afterwards.
    phase_ += 5.8 * step.advancedDelta;
    stepPhase = phase_;
  }
  annotation_->stepPhase = stepPhase;
  annotation_->setCoordinate({position.latitude, position.longitude});
  // Redraws the view only for a visible change of pose, a turn, or the last frame, which must show
  // the standing pose.
  if (std::abs(stepPhase - lastPosePhase_) > 0.035 || annotation_->facingLeft != lastPoseFacingLeft_ || step.completed) {
    if (auto* view = dynamic_cast<WalkingTravelerAnnotationView*>(map_->viewFor(annotation_.get()))) {
      view->updatePose(stepPhase, annotation_->facingLeft);
    }
    lastPosePhase_ = stepPhase;
    lastPoseFacingLeft_ = annotation_->facingLeft;
  }
  // A target altitude of 80 m or less, including an unset 0, leaves the camera alone while the
  // figure still walks.
  if (targetCamAlt_ > 80 && activePlan_) {
    const double blend = activePlan_->cameraCenterBlend(step.progress);
    const double lat = startCamCenter_.latitude + (position.latitude - startCamCenter_.latitude) * blend;
    // Blends along the shorter way round, so a camera following across 180° does not swing back
    // over the globe.
    const double lon = wrapped(startCamCenter_.longitude + eastward(startCamCenter_.longitude, position.longitude) * blend);
    const double alt = activePlan_->cameraAltitude(step.progress);
    const bool first = std::isnan(lastCamLat_);
    // Skips camera updates too small to matter: altitude must change by over 0.2 %, and at least 1
    // m, so by more than 20 m at 10,000 m. The last frame is applied regardless, so the camera
    // ends exactly on its target.
    if (first || std::abs(lat - lastCamLat_) > 0.000001 || std::abs(lon - lastCamLon_) > 0.000001 ||
        std::abs(alt - lastCamAlt_) > std::max(1.0, 0.002 * lastCamAlt_) || step.completed) {
      map_->setCamera(mapcanvas::Camera{{lat, lon}, alt, 0, 0}, false);
      lastCamLat_ = lat;
      lastCamLon_ = lon;
      lastCamAlt_ = alt;
    }
  }
  if (step.completed) {
    stopDrivers();
    if (activeToken_) notifyFinished(*activeToken_);
  }
}

void MapTravelerWalkerEngine::notifyFinished(const QUuid& token) {
  // After the current frame or sync has returned.
  QMetaObject::invokeMethod(
      this,
      [this, token] {
        // The coordinator may have been destroyed or replaced before the queued call runs, so it
        // is looked up here and not captured.
        if (coordinator_) coordinator_->markLegFinished(token, MapTravelerLegCompletionOutcome::completed);
      },
      Qt::QueuedConnection);
}
