#include "MapTravelerClockStepper.h"

#include <algorithm>
#include <cmath>

MapTravelerClockStepper::MapTravelerClockStepper(double maxFrameDelta)
    : maxFrameDelta_(std::max(std::min(maxFrameDelta, 0.1), 0.01)) {}

std::uint64_t MapTravelerClockStepper::start(double duration, double now) {
  ++generation_;
  elapsed_ = 0;
  duration_ = (std::isnan(duration) || duration < 0) ? 0 : duration;
  running_ = true;
  paused_ = false;
  lastTimestamp_ = now;
  return generation_;
}

void MapTravelerClockStepper::pause() {
  if (!running_) return;
  paused_ = true;
  lastTimestamp_.reset();
}

void MapTravelerClockStepper::resume(double now) {
  if (!running_ || !paused_) return;
  paused_ = false;
  lastTimestamp_ = now;  // the paused time is not counted
}

void MapTravelerClockStepper::stop() {
  ++generation_;
  elapsed_ = 0;
  duration_ = 0;
  running_ = false;
  paused_ = false;
  lastTimestamp_.reset();
}

double MapTravelerClockStepper::progress() const { return duration_ > 0 ? std::min(elapsed_ / duration_, 1.0) : 1.0; }

MapTravelerClockStepper::StepResult MapTravelerClockStepper::step(double now, std::uint64_t expectedGeneration) {
  if (!running_ || paused_ || expectedGeneration != generation_)
    return {.advancedDelta = 0, .progress = progress(), .completed = false, .ignored = true};
  if (duration_ <= 0.001) {
    elapsed_ = duration_;
    running_ = false;
    return {.advancedDelta = 0, .progress = 1, .completed = true, .ignored = false};
  }
  const double delta = lastTimestamp_ ? now - *lastTimestamp_ : 0;
  lastTimestamp_ = now;
  if (!(delta > 0) || !std::isfinite(delta)) return {.advancedDelta = 0, .progress = progress()};
  const double capped = std::min(delta, maxFrameDelta_);
  elapsed_ = std::min(elapsed_ + capped, duration_);
  StepResult result{.advancedDelta = capped, .progress = progress()};
  if (elapsed_ >= duration_ - 0.000001) {
    running_ = false;
    result.completed = true;
  }
  return result;
}
