#pragma once

#include "map/MapTravelerClockStepper.h"

#include <QObject>
#include <QPointF>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class QTimer;

// Walks the poster's little figure: to one place (then calls back on arrival) or along every stop
// of the route with a dwell at each. Positions are poster canvas points. A segment runs on the leg
// clock, one step per frame; each walk or stroll has its own number, and anything queued for an
// older one (a late frame, a dwell's end, a segment's end) finds itself superseded and does nothing.
class StudioWalkerController : public QObject {
  Q_OBJECT
 public:
  struct RouteStop {
    QString id;
    QPointF point;
  };
  // Seconds of a monotonic clock; the dwell scheduler runs its action after so many seconds.
  using Clock = std::function<double()>;
  using Scheduler = std::function<void(double seconds, std::function<void()> action)>;

  static constexpr double kArrivalDistance = 6;
  static constexpr double kStrideRate = 7.4;

  explicit StudioWalkerController(QObject* parent = nullptr);
  ~StudioWalkerController() override;
  // Tests drive time themselves.
  void setClock(Clock clock) { clock_ = std::move(clock); }
  void setScheduler(Scheduler scheduler) { scheduler_ = std::move(scheduler); }

  std::optional<QPointF> position() const { return position_; }
  double phase() const { return phase_; }
  bool facingLeft() const { return facingLeft_; }
  bool isStrollingAll() const { return strollingAll_; }
  // A segment is in flight and frames drive it.
  bool isDriving() const;
  double segmentDuration() const { return stepper_.duration(); }

  void setInitialPosition(std::optional<QPointF> point);
  void walk(QPointF point, bool reduceMotion, std::function<void()> onArrive);
  void startRouteStroll(std::vector<RouteStop> stops, bool reduceMotion, std::function<void(int)> onArriveStop);
  void stopAll();
  void pause();
  void resume();
  // One frame at a clock time; the frame driver calls it, tests too.
  void advanceFrame(double now);

  static double mediaTime();

 signals:
  void changed();
  void strollingChanged(bool strolling);

 private:
  void animateSegment(QPointF target, double speed, double shortest, double longest, bool reduceMotion,
                      std::function<void(bool arrived)> done);
  void startDisplayDriver();
  void stopDisplayDriver(bool completed);
  void strollFrom(std::uint64_t task, size_t index);
  void setStrolling(bool strolling);
  double now() const { return clock_ ? clock_() : mediaTime(); }
  void schedule(double seconds, std::function<void()> action);

  std::optional<QPointF> position_;
  double phase_ = 0;
  bool facingLeft_ = false;
  bool strollingAll_ = false;
  MapTravelerClockStepper stepper_{0.04};
  std::uint64_t activeGeneration_ = 0;
  QTimer* frames_;
  std::function<void(bool)> walkContinuation_;
  std::uint64_t task_ = 0;  // the walk or stroll that may act; bumping it cancels the one running
  QPointF startPoint_;
  QPointF targetPoint_;
  bool reduceMotion_ = false;
  double strideRate_ = kStrideRate;
  bool paused_ = false;
  std::vector<RouteStop> strollStops_;
  bool strollReduceMotion_ = false;
  std::function<void(int)> onArriveStop_;
  Clock clock_;
  Scheduler scheduler_;
};
