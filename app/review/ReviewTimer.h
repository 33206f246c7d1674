#pragma once

#include "core/Clock.h"

#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

// A one-shot timer on a Clock that ends a visual state: starting it again or cancelling it
// drops the pending action, and an action never runs after its owner is gone. Main thread.
class ReviewTimer {
 public:
  explicit ReviewTimer(Clock& clock) : clock_(clock), state_(std::make_shared<State>()) {}
  ~ReviewTimer() { cancel(); }
  ReviewTimer(const ReviewTimer&) = delete;
  ReviewTimer& operator=(const ReviewTimer&) = delete;

  void start(Clock::Duration delay, std::function<void()> action) {
    const quint64 generation = ++state_->generation;
    state_->pending = true;
    wait(clock_, state_, generation, delay, std::move(action));
  }
  void cancel() {
    ++state_->generation;
    state_->pending = false;
  }
  bool isPending() const { return state_->pending; }

 private:
  struct State {
    quint64 generation = 0;
    bool pending = false;
  };
  static QCoro::Task<> wait(Clock& clock, std::shared_ptr<State> state, quint64 generation, Clock::Duration delay,
                            std::function<void()> action) {
    co_await clock.sleep(delay);
    if (state->generation != generation) co_return;
    state->pending = false;
    action();
  }

  Clock& clock_;
  std::shared_ptr<State> state_;
};
