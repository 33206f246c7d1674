#pragma once

#include "core/Clock.h"

#include <algorithm>
#include <chrono>
#include <concepts>
#include <optional>
#include <type_traits>

#include <qcoro/qcorotask.h>

// How a poll ended: its step said done, its owner went away (or a newer poll replaced it),
// or it ran out of attempts or time.
enum class PollEnd { done, gone, exhausted };

// When a poll steps: the first step at once or after `firstDelay`, every further one `interval`
// after the end of the last, the interval growing by `growth` after each wait up to
// `maxInterval`; at most `attempts` steps, none started once `within` has passed.
struct PollPlan {
  Clock::Duration interval{0};
  std::optional<Clock::Duration> firstDelay;
  double growth = 1.0;
  std::optional<Clock::Duration> maxInterval;
  std::optional<int> attempts;
  std::optional<Clock::Duration> within;
};

// The one polling loop: runs `step` (returning bool or QCoro::Task<bool>, true when done) on
// `plan`'s schedule. `alive` is asked at the start, after every wait and after every step, so an
// owner that is gone, or a poll of an old generation, ends at once; it must check its QPointer
// before anything else.
// A closure written inside the co_await expression must capture by reference only: GCC 12
// destroys such a temporary twice, and a QPointer or QString captured by value is then released
// twice and corrupts the heap. Name it first when it must hold values.
template <class Alive, class Step>
  requires std::predicate<Alive&>
QCoro::Task<PollEnd> pollUntil(Clock& clock, PollPlan plan, Alive alive, Step step) {
  const std::optional<Clock::TimePoint> deadline =
      plan.within ? std::optional(clock.now() + *plan.within) : std::nullopt;
  if (!alive()) co_return PollEnd::gone;
  Clock::Duration interval = plan.interval;
  for (int attempt = 0; !plan.attempts || attempt < *plan.attempts; ++attempt) {
    const std::optional<Clock::Duration> pause = attempt == 0 ? plan.firstDelay : std::optional(interval);
    if (pause) co_await clock.sleep(*pause);
    if (attempt > 0 && plan.growth > 1.0) {
      interval = std::chrono::duration_cast<Clock::Duration>(interval * plan.growth);
      if (plan.maxInterval) interval = std::min(interval, *plan.maxInterval);
    }
    if (!alive()) co_return PollEnd::gone;
    if (deadline && clock.now() >= *deadline) co_return PollEnd::exhausted;
    bool done = false;
    if constexpr (std::is_same_v<std::invoke_result_t<Step&>, bool>) {
      done = step();
    } else {
      done = co_await step();
    }
    if (!alive()) co_return PollEnd::gone;
    if (done) co_return PollEnd::done;
  }
  co_return PollEnd::exhausted;
}
