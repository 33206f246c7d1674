#pragma once

#include "core/Clock.h"

#include <QObject>

#include <map>

// Virtual time for tests: nothing sleeps until advance() moves the clock past its wake time.
class ManualClock final : public QObject, public Clock {
  Q_OBJECT
 public:
  ManualClock();

  TimePoint now() const override { return now_; }
  QDateTime wallNow() const override;
  QCoro::Task<> sleep(Duration duration) override;

  // Moves time forward, waking every sleeper due on the way, in order of their wake times,
  // and running the event loop after each so woken coroutines take their next step.
  void advance(Duration duration);
  int sleepers() const { return static_cast<int>(wakeTimes_.size()); }

 signals:
  void woke(quint64 ticket);

 private:
  TimePoint now_;
  QDateTime wallStart_;
  TimePoint start_;
  quint64 nextTicket_ = 0;
  std::multimap<TimePoint, quint64> wakeTimes_;
};
