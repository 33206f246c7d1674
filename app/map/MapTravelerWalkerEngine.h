#pragma once

#include "vision/MapCoordinate.h"
#include "MapTravelerLegCoordinator.h"
#include "MapTravelerClockStepper.h"
#include "MapTravelerLegPlan.h"
#include "WalkingTravelerLeg.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class WalkingTravelerAnnotation;

namespace mapcanvas {
class MapView;
}

// Walks the playback traveller along each leg it is given, frame by frame, and lets the camera
// follow: the figure eases along the leg's curved path, strides while it walks, and the camera
// centre catches up with it within the first third of the leg while the altitude arcs from the
// leg's start to its target. A leg that needs no walk places the figure at once. Every leg it
// finishes is reported to the leg coordinator. Main thread.
class MapTravelerWalkerEngine : public QObject {
  Q_OBJECT
 public:
  MapTravelerWalkerEngine(mapcanvas::MapView* map, MapTravelerLegCoordinator* coordinator, QObject* parent = nullptr);
  ~MapTravelerWalkerEngine() override;

  void attachCoordinator(MapTravelerLegCoordinator* coordinator) { coordinator_ = coordinator; }
  // Safe to call with the same leg any number of times.
  void sync(const WalkingTravelerLeg& leg);
  void setPaused(bool paused);
  void stopAndHide();
  // The leg clock runs and is not paused.
  bool isWalking() const { return stepper_.isRunning() && !stepper_.isPaused(); }

  // Tests: frames come from here instead of the frame timer, and times from this clock.
  void advanceFrame(double now);
  void setClockForTesting(std::function<double()> now) { now_ = std::move(now); }
  void setFramesForTesting(bool manual) { manualFrames_ = manual; }
  const std::shared_ptr<WalkingTravelerAnnotation>& annotation() const { return annotation_; }
  const MapTravelerClockStepper& stepper() const { return stepper_; }
  bool driversRunning() const { return frames_.isActive(); }

 private:
  void startDrivers();
  void stopDrivers();
  void notifyFinished(const QUuid& token);
  double now() const;

  QPointer<mapcanvas::MapView> map_;
  QPointer<MapTravelerLegCoordinator> coordinator_;
  std::shared_ptr<WalkingTravelerAnnotation> annotation_;
  QTimer frames_;
  MapTravelerClockStepper stepper_{0.04};
  quint64 activeGeneration_ = 0;
  std::vector<MapCoordinate> path_;
  std::optional<MapTravelerLegPlan> activePlan_;
  std::optional<QUuid> activeToken_;
  bool reduceMotion_ = false;
  double phase_ = 0;
  double lastPosePhase_ = -999;
  bool lastPoseFacingLeft_ = false;
  std::optional<QUuid> lastToken_;
  MapCoordinate startCamCenter_;
  double targetCamAlt_ = 0;
  double lastCamLat_ = std::nan(""), lastCamLon_ = std::nan(""), lastCamAlt_ = std::nan("");
  bool isExternallyPaused_ = false;
  bool manualFrames_ = false;
  std::function<double()> now_;
};
