#include "ManualClock.h"

#include <QCoreApplication>

#include <vector>

namespace {

// Sleepers of clocks that were destroyed before waking them: never resumed, their frames are
// kept here rather than lost.
std::vector<std::coroutine_handle<>>& unwoken() {
  static auto* sleepers = new std::vector<std::coroutine_handle<>>;
  return *sleepers;
}

}  // namespace

struct ManualClock::Wait {
  ManualClock& clock;
  TimePoint when;

  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> waiter) { clock.sleepers_.emplace(when, waiter); }
  void await_resume() const noexcept {}
};

ManualClock::ManualClock()
    : now_(std::chrono::steady_clock::now()), wallStart_(QDateTime::currentDateTimeUtc()), start_(now_) {}

ManualClock::~ManualClock() {
  for (const auto& [when, waiter] : sleepers_) unwoken().push_back(waiter);
}

QDateTime ManualClock::wallNow() const {
  return wallStart_.addMSecs(std::chrono::duration_cast<std::chrono::milliseconds>(now_ - start_).count());
}

QCoro::Task<> ManualClock::sleep(Duration duration) { co_await Wait{*this, now_ + duration}; }

void ManualClock::advance(Duration duration) {
  const TimePoint target = now_ + duration;
  while (!sleepers_.empty() && sleepers_.begin()->first <= target) {
    const auto [when, waiter] = *sleepers_.begin();
    sleepers_.erase(sleepers_.begin());
    now_ = std::max(now_, when);
    // Resumed from the event loop, as a woken timer would be.
    QMetaObject::invokeMethod(this, [waiter] { waiter.resume(); }, Qt::QueuedConnection);
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  }
  now_ = target;
  QCoreApplication::processEvents();
}
