#pragma once

#include <QDateTime>

#include <chrono>

#include <qcoro/qcorotask.h>

// Time as the stores see it. Long timings (the 180 s boot deadline, debounces, polling)
// read and wait through a Clock, so tests can run them on virtual time.
class Clock {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  using Duration = std::chrono::milliseconds;

  virtual ~Clock() = default;
  virtual TimePoint now() const = 0;
  virtual QDateTime wallNow() const = 0;
  virtual QCoro::Task<> sleep(Duration duration) = 0;

  // The real clock.
  static Clock& system();
};
