/*
 * Drives the leg coordinator on a hand-moved clock and checks how its waits end: a leg as
 * completed, cancelled or timed out, a dwell as true or false. A test begins a session, passes its
 * number to the wait, and starts the wait as a coroutine that writes its result into an optional.
 * It then alternates event loop turns with clock steps until the optional fills. Pauses of seconds
 * or an hour therefore cost no real time.
 */
#include "map/MapTravelerLegCoordinator.h"

#include "EventLoop.h"
#include "ManualClock.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <optional>

namespace {

using Outcome = MapTravelerLegCompletionOutcome;
using namespace std::chrono_literals;

// The optional stays empty until the task ends, which is how a test tells a running wait from a
// finished one. It is written through a bare pointer, so it must outlive the coroutine.
QCoro::Task<> keep(QCoro::Task<Outcome> task, std::optional<Outcome>* out) { *out = co_await std::move(task); }
QCoro::Task<> keepDwell(QCoro::Task<bool> task, std::optional<bool>* out) { *out = co_await std::move(task); }

// Repeated so that work posted during one pass also gets its turn. The clock does not move here.
void settle() {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

// Advances in 10 ms steps until the result arrives; the virtual seconds it took, or -1.
template <class T>
double secondsUntil(ManualClock& clock, const std::optional<T>& result, double limit) {
  for (int ms = 0; ms <= int(limit * 1000); ms += 10) {
    // Settling before the check lets a result that needs no clock time count as 0 s.
    settle();
    if (result) return ms / 1000.0;
    clock.advance(10ms);
  }
  return -1;
}

struct Fixture {
  ManualClock clock;
  MapTravelerLegCoordinator coordinator{clock};
};

TEST(MapTravelerLegCoordinator, EarlyOutcomesAndStaleSessions) {
  Fixture f;
  const quint64 session = f.coordinator.beginSession();
  const QUuid early = QUuid::createUuid();
  f.coordinator.markLegFinished(early);
  std::optional<Outcome> out;
  keep(f.coordinator.waitForLegCompletion(early, session, 10), &out);
  settle();
  EXPECT_EQ(out, Outcome::completed);
  EXPECT_FALSE(f.coordinator.hasEarlyOutcome(early));

  std::vector<QUuid> tokens;
  for (int i = 0; i < 30; ++i) {
    tokens.push_back(QUuid::createUuid());
    f.coordinator.markLegFinished(tokens.back());
  }
  // 30 marks with room for 24 push out the six oldest, tokens 0 to 5, so token 6 is the oldest one
  // kept.
  EXPECT_EQ(f.coordinator.earlyOutcomeCount(), 24);
  EXPECT_FALSE(f.coordinator.hasEarlyOutcome(tokens[5]));
  EXPECT_TRUE(f.coordinator.hasEarlyOutcome(tokens[6]));

  const quint64 next = f.coordinator.beginSession();
  EXPECT_EQ(next, session + 2);  // once in cancelAll, once itself
  std::optional<Outcome> stale;
  keep(f.coordinator.waitForLegCompletion(QUuid::createUuid(), session, 10), &stale);
  settle();
  EXPECT_EQ(stale, Outcome::cancelled);
  EXPECT_FALSE(f.coordinator.isWaiting());
}

TEST(MapTravelerLegCoordinator, SafetyTimeoutsRunOnUnpausedTime) {
  struct Case {
    const char* name;
    double timeout;
    double pauseAt;  // < 0: no pause
    double expected;  // seconds of the clock until the time-out, the hour of pause left out
  } cases[] = {
      {"100 s runs 45 s", 100, -1, 45},
      {"0.2 s runs 1.5 s", 0.2, -1, 1.5},
      {"paused 1 s into 10 s", 10, 1, 10},
      {"paused 9.8 s into 10 s leaves 0.5 s", 10, 9.8, 10.3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    const quint64 session = f.coordinator.beginSession();
    std::optional<Outcome> out;
    keep(f.coordinator.waitForLegCompletion(QUuid::createUuid(), session, c.timeout), &out);
    double before = 0;
    if (c.pauseAt >= 0) {
      f.clock.advance(std::chrono::milliseconds(qint64(c.pauseAt * 1000)));
      f.coordinator.pause();
      f.coordinator.pause();  // twice changes nothing
      f.clock.advance(1h);
      settle();
      EXPECT_FALSE(out);
      f.coordinator.resume();
      // The hour is not added. In the last case 9.8 s plus the 0.5 s granted after the resume make
      // 10.3, though only 0.2 s of the 10 were left.
      before = c.pauseAt;
    }
    const double after = secondsUntil(f.clock, out, 60);
    EXPECT_EQ(out, Outcome::timedOut);
    EXPECT_NEAR(before + after, c.expected, 0.011);
  }
}

TEST(MapTravelerLegCoordinator, DwellsInSlicesThatStopWhilePaused) {
  {
    Fixture f;
    const quint64 session = f.coordinator.beginSession();
    std::optional<bool> out;
    keepDwell(f.coordinator.waitDwell(1.25, session), &out);
    EXPECT_NEAR(secondsUntil(f.clock, out, 5), 1.25, 0.011);
    EXPECT_EQ(out, true);
    std::optional<bool> instant;
    keepDwell(f.coordinator.waitDwell(0.01, session), &instant);
    settle();
    EXPECT_EQ(instant, true);
  }
  {
    Fixture f;
    const quint64 session = f.coordinator.beginSession();
    std::optional<bool> out;
    keepDwell(f.coordinator.waitDwell(1.0, session), &out);
    f.clock.advance(240ms);
    f.coordinator.pause();
    f.clock.advance(5s);
    f.coordinator.resume();
    settle();
    EXPECT_FALSE(out);
    const double rest = secondsUntil(f.clock, out, 5);
    // 5.24 is the 0.24 s before the pause plus the 5 s of pause; the 0.76 s still to dwell bring
    // it to 6.
    EXPECT_NEAR(5.24 + rest, 6.0, 0.13);  // about 5 s longer than the dwell
  }
  {
    Fixture f;
    const quint64 session = f.coordinator.beginSession();
    std::optional<bool> dwell;
    std::optional<Outcome> leg;
    keepDwell(f.coordinator.waitDwell(3, session), &dwell);
    f.clock.advance(300ms);
    f.coordinator.cancelAll();
    EXPECT_NEAR(secondsUntil(f.clock, dwell, 1), 0, 0.13);
    EXPECT_EQ(dwell, false);
    // cancelAll moved the session number on, so this wait needs a fresh one. With the old number
    // it would be cancelled as stale and the next cancelAll would prove nothing.
    const quint64 again = f.coordinator.beginSession();
    keep(f.coordinator.waitForLegCompletion(QUuid::createUuid(), again, 10), &leg);
    f.coordinator.cancelAll();
    settle();
    EXPECT_EQ(leg, Outcome::cancelled);
  }
}

}  // namespace
