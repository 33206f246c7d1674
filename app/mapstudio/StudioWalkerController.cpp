/*
 * Moves a point along one segment at a time, with a frame timer asking the stepper for progress
 * and easing the position. Each segment holds one continuation, called with true on arrival and
 * false when cut short. A single walk and a route stroll both build on it, the stroll chaining
 * segments through dwell timers. Bumping task_ before stopping a segment is what makes older
 * callbacks harmless, so keep that order.
 */
#include "StudioWalkerController.h"

#include <QElapsedTimer>
#include <QLineF>
#include <QPointer>
#include <QTimer>

#include <algorithm>

StudioWalkerController::StudioWalkerController(QObject* parent) : QObject(parent), frames_(new QTimer(this)) {
  frames_->setTimerType(Qt::PreciseTimer);
  frames_->setInterval(16);
  connect(frames_, &QTimer::timeout, this, [this] { advanceFrame(now()); });
}

StudioWalkerController::~StudioWalkerController() {
  // Outdates callbacks still holding the old number.
  ++task_;
  walkContinuation_ = nullptr;  // nothing is called back from a controller that is going
}

double StudioWalkerController::mediaTime() {
  // Counts from the first call, so only differences between two readings mean anything.
  static QElapsedTimer clock = [] {
    QElapsedTimer timer;
    timer.start();
    return timer;
  }();
  return double(clock.nsecsElapsed()) / 1e9;
}

bool StudioWalkerController::isDriving() const { return stepper_.isRunning(); }

void StudioWalkerController::schedule(double seconds, std::function<void()> action) {
  if (scheduler_) {
    scheduler_(seconds, std::move(action));
    return;
  }
  // With this as context, Qt drops the pending action if the controller is destroyed first.
  QTimer::singleShot(int(seconds * 1000), this, std::move(action));
}

void StudioWalkerController::setStrolling(bool strolling) {
  if (strollingAll_ == strolling) return;
  strollingAll_ = strolling;
  emit strollingChanged(strolling);
}

void StudioWalkerController::setInitialPosition(std::optional<QPointF> point) {
  // Cancels first, so no frame can overwrite the new position.
  stopAll();
  position_ = point;
  phase_ = 0;
  emit changed();
}

void StudioWalkerController::animateSegment(QPointF target, double speed, double shortest, double longest,
                                            bool reduceMotion, std::function<void(bool)> done) {
  stopDisplayDriver(false);  // a segment still in flight ends as not arrived
  // Without a position the figure starts at the target, so the distance is 0 and it arrives at
  // once.
  const QPointF start = position_.value_or(target);
  const double distance = QLineF(start, target).length();
  facingLeft_ = target.x() < start.x();
  // Arrival here is synchronous: done runs before this call returns, without any frame.
  if (distance < kArrivalDistance) {
    position_ = target;
    phase_ = 0;
    emit changed();
    done(true);
    return;
  }
  // For a walk (190 per second, 0.75 to 2.3 s), 380 points take 2 s, 100 points are held up to
  // 0.75 s and 1000 points down to 2.3 s.
  const double duration = reduceMotion ? std::min(std::max(distance / 700, 0.18), 0.45)
                                       : std::min(std::max(distance / speed, shortest), longest);
  startPoint_ = start;
  targetPoint_ = target;
  reduceMotion_ = reduceMotion;
  strideRate_ = kStrideRate;
  paused_ = false;
  activeGeneration_ = stepper_.start(duration, now());
  walkContinuation_ = std::move(done);
  startDisplayDriver();
  emit changed();
}

void StudioWalkerController::startDisplayDriver() { frames_->start(); }

void StudioWalkerController::stopDisplayDriver(bool completed) {
  // Stepper and timer stop before the continuation runs, because it may start a new segment that a
  // later stop would kill.
  stepper_.stop();
  frames_->stop();
  if (walkContinuation_) {
    // Taken out first: it resumes once even when completion and cancellation race.
    auto continuation = std::exchange(walkContinuation_, nullptr);
    continuation(completed);
  }
}

void StudioWalkerController::advanceFrame(double now) {
  const auto step = stepper_.step(now, activeGeneration_);
  if (step.ignored) return;
  const double t = std::clamp(step.progress, 0.0, 1.0);
  // Eases in and out with zero speed at both ends: t = 0.25 gives about 0.10, 0.5 gives 0.5 and 1
  // gives 1.
  const double e = t * t * t * (t * (6 * t - 15) + 10);
  position_ = startPoint_ + (targetPoint_ - startPoint_) * e;
  if (step.completed) {
    phase_ = 0;
    emit changed();
    stopDisplayDriver(true);
    return;
  }
  phase_ = reduceMotion_ ? 0 : phase_ + step.advancedDelta * strideRate_;
  emit changed();
}

void StudioWalkerController::walk(QPointF point, bool reduceMotion, std::function<void()> onArrive) {
  // Bumped before animateSegment ends the old segment, so that segment's callback already finds
  // itself outdated.
  const std::uint64_t task = ++task_;
  setStrolling(false);
  animateSegment(point, 190, 0.75, 2.3, reduceMotion, [this, task, onArrive = std::move(onArrive)](bool arrived) {
    if (arrived && task == task_ && onArrive) onArrive();
  });
}

void StudioWalkerController::startRouteStroll(std::vector<RouteStop> stops, bool reduceMotion,
                                              std::function<void(int)> onArriveStop) {
  stopAll();
  if (stops.empty()) return;
  setStrolling(true);
  strollStops_ = std::move(stops);
  strollReduceMotion_ = reduceMotion;
  onArriveStop_ = std::move(onArriveStop);
  strollFrom(++task_, 0);
}

// With three stops, index 0 is a jump, 1 and 2 are walks, and 3 ends the stroll after the last
// dwell.
void StudioWalkerController::strollFrom(std::uint64_t task, size_t index) {
  if (task != task_) return;
  if (index >= strollStops_.size()) {
    setStrolling(false);
    phase_ = 0;
    emit changed();
    return;
  }
  const auto arrived = [this, task, index](bool ok) {
    if (!ok || task != task_) return;
    if (onArriveStop_) onArriveStop_(int(index));
    if (task != task_) return;  // the arrival handler may have started something else
    schedule(strollReduceMotion_ ? 1.4 : 1.95, [this, task, index] { strollFrom(task, index + 1); });
  };
  if (index == 0) {
    position_ = strollStops_.front().point;
    phase_ = 0;
    emit changed();
    arrived(true);
    return;
  }
  animateSegment(strollStops_[index].point, 155, 1.35, 3.1, strollReduceMotion_, arrived);
}

void StudioWalkerController::stopAll() {
  ++task_;
  setStrolling(false);
  stopDisplayDriver(false);
  phase_ = 0;
  emit changed();
}

void StudioWalkerController::pause() {
  // The continuation is kept, so a paused segment has not ended and can still arrive.
  stepper_.pause();
  paused_ = true;
  frames_->stop();
}

void StudioWalkerController::resume() {
  stepper_.resume(now());
  // Without a running segment the timer stays off.
  if (paused_ && stepper_.isRunning()) frames_->start();
  paused_ = false;
}
