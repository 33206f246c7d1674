#pragma once

#include "core/Clock.h"

#include <QObject>

#include <coroutine>
#include <map>

// Virtual time for tests: nothing sleeps until advance() moves the clock past its wake time.
class ManualClock final : public QObject, public Clock {
  Q_OBJECT
 public:
  ManualClock();
  ~ManualClock() override;

  TimePoint now() const override { return now_; }
  QDateTime wallNow() const override;
  QCoro::Task<> sleep(Duration duration) override;

  // Moves time forward, waking every sleeper due on the way, in order of their wake times,
  // and running the event loop after each so woken coroutines take their next step.
  void advance(Duration duration);
  int sleepers() const { return static_cast<int>(sleepers_.size()); }

 private:
  struct Wait;

  TimePoint now_;
  QDateTime wallStart_;
  TimePoint start_;
  // Equal wake times wake in the order they were asked for.
  std::multimap<TimePoint, std::coroutine_handle<>> sleepers_;
};
