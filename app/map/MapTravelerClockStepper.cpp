/*
 * Turns frame timestamps into capped advances and a progress from 0 to 1. start() returns the
 * generation that step() must be given back, and the last timestamp is what the next difference is
 * measured from. The step that completes the leg also stops the clock, so later steps are ignored
 * until another start().
 */
#include "MapTravelerClockStepper.h"

#include <algorithm>
#include <cmath>

MapTravelerClockStepper::MapTravelerClockStepper(double maxFrameDelta)
    : maxFrameDelta_(std::max(std::min(maxFrameDelta, 0.1), 0.01)) {}

double MapTravelerClockStepper::progress() const { return duration_ > 0 ? std::min(elapsed_ / duration_, 1.0) : 1.0; }

quint64 MapTravelerClockStepper::start(double duration, double now) {
  ++generation_;
  elapsed_ = 0;
  duration_ = std::isnan(duration) || duration < 0 ? 0 : duration;
  isRunning_ = true;
  isPaused_ = false;
  lastTimestamp_ = now;
  return generation_;
}

void MapTravelerClockStepper::pause() {
  if (!isRunning_) return;
  isPaused_ = true;
  lastTimestamp_.reset();
}

void MapTravelerClockStepper::resume(double now) {
  if (!isRunning_ || !isPaused_) return;
  isPaused_ = false;
  lastTimestamp_ = now;  // the paused time does not count
}

void MapTravelerClockStepper::stop() {
  ++generation_;
  elapsed_ = 0;
  duration_ = 0;
  isRunning_ = false;
  isPaused_ = false;
  lastTimestamp_.reset();
}

MapTravelerClockStepper::StepResult MapTravelerClockStepper::step(double now, quint64 expectedGeneration) {
  if (!isRunning_ || isPaused_ || expectedGeneration != generation_) return {0, progress(), false, true};
  if (duration_ <= 0.001) {
    elapsed_ = duration_;
    isRunning_ = false;
    return {0, 1, true, false};
  }
  const double delta = lastTimestamp_ ? now - *lastTimestamp_ : 0;
  lastTimestamp_ = now;
  // The timestamp above is stored first, so after a clock that jumped back the next frame measures
  // from the new time.
  if (!(delta > 0) || !std::isfinite(delta)) return {0, progress(), false, false};
  // With a cap of 0.04, a 0.5 s stall adds only 0.04 s.
  const double added = std::min(delta, maxFrameDelta_);
  elapsed_ = std::min(elapsed_ + added, duration_);
  const bool completed = elapsed_ >= duration_ - 0.000001;
  if (completed) isRunning_ = false;
  return {added, progress(), completed, false};
}
