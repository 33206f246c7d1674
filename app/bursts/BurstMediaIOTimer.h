#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

// One background thread that runs small tasks at their time: the media workers' time-outs
// and answers that must not run under their lock. A task can be cancelled until it runs.
// Lives for the whole program.
class BurstMediaIOTimer {
 public:
  using Task = std::function<void()>;
  using Cancel = std::shared_ptr<std::atomic<bool>>;

  static BurstMediaIOTimer& shared();

  // Runs `task` on the timer thread once `delay` has passed, unless cancelled first.
  Cancel schedule(std::chrono::steady_clock::duration delay, Task task);
  // As soon as possible.
  void post(Task task) { schedule(std::chrono::steady_clock::duration::zero(), std::move(task)); }
  static void cancel(const Cancel& handle) {
    if (handle) handle->store(true);
  }

 private:
  BurstMediaIOTimer();
  struct State;
  std::shared_ptr<State> state_;
};
