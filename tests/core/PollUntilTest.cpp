/*
 * Runs one table of polling plans through pollUntil, once with a plain bool step and once with a
 * coroutine step, and expects the same outcome from both. Each run gets a fresh clock whose time
 * moves only when the poll sleeps, so the waits can be compared exactly without real delays. The
 * step counter feeds both the step's answer and the owner's liveness, which lets a row end the
 * owner in the middle of a step.
 */
#include "core/PollUntil.h"

#include "EventLoop.h"

#include <gtest/gtest.h>

#include <vector>

using namespace std::chrono_literals;

namespace {

// Time that moves only by the poll's own waits, which it records.
class StepClock final : public Clock {
 public:
  TimePoint now() const override { return now_; }
  QDateTime wallNow() const override { return {}; }
  // Finishes without suspending, so a wait of any length costs no real time.
  QCoro::Task<> sleep(Duration duration) override {
    slept.push_back(duration);
    now_ += duration;
    co_return;
  }
  std::vector<Duration> slept;

 private:
  TimePoint now_{};
};

TEST(PollUntil, StepsOnItsPlanUntilDoneGoneOrExhausted) {
  struct Case {
    const char* name;
    PollPlan plan;
    int doneAtStep;       // the step that says done; 0: none does
    int aliveForSteps;    // the owner goes away after this many steps; -1: never
    PollEnd end;
    int steps;
    std::vector<Clock::Duration> slept;
  };
  // Growth doubles the wait from 5 to 10 to 20 ms; the next would be 40 and is held at 30. With a
  // 12 ms limit, steps run at 0, 5 and 10 ms, and the third wait ends at 15, too late for another.
  const Case cases[] = {
      {"first step at once, done at the third", {.interval = 5ms}, 3, -1, PollEnd::done, 3, {5ms, 5ms}},
      {"a first delay of its own", {.interval = 5ms, .firstDelay = 7ms}, 2, -1, PollEnd::done, 2, {7ms, 5ms}},
      {"backing off up to its cap", {.interval = 5ms, .growth = 2.0, .maxInterval = 30ms}, 6, -1, PollEnd::done, 6,
       {5ms, 10ms, 20ms, 30ms, 30ms}},
      {"out of attempts", {.interval = 5ms, .attempts = 3}, 0, -1, PollEnd::exhausted, 3, {5ms, 5ms}},
      {"no step starts after the deadline", {.interval = 5ms, .within = 12ms}, 0, -1, PollEnd::exhausted, 3,
       {5ms, 5ms, 5ms}},
      {"none at the deadline itself", {.interval = 5ms, .within = 10ms}, 0, -1, PollEnd::exhausted, 2, {5ms, 5ms}},
      {"the owner goes during a step", {.interval = 5ms}, 0, 2, PollEnd::gone, 2, {5ms}},
      {"the owner goes during a step that is done", {.interval = 5ms}, 1, 1, PollEnd::gone, 1, {}},
      {"an owner gone from the start", {.interval = 5ms, .firstDelay = 5ms}, 0, 0, PollEnd::gone, 0, {}},
  };
  for (const Case& c : cases) {
    for (const bool async : {false, true}) {
      StepClock clock;
      int steps = 0;
      // Reads the live step count: with aliveForSteps 1 the owner is there before the first step
      // and gone after it, so gone wins over done.
      const auto alive = [&] { return c.aliveForSteps < 0 || steps < c.aliveForSteps; };
      const auto step = [&] {
        ++steps;
        return steps == c.doneAtStep;
      };
      const PollEnd end = async ? await(pollUntil(clock, c.plan, alive, [&]() -> QCoro::Task<bool> { co_return step(); }))
                                : await(pollUntil(clock, c.plan, alive, step));
      EXPECT_EQ(end, c.end) << c.name;
      EXPECT_EQ(steps, c.steps) << c.name;
      EXPECT_EQ(clock.slept, c.slept) << c.name;
    }
  }
}

}  // namespace
