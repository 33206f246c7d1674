#include "Clock.h"

#include <qcoro/qcorotimer.h>

namespace {

class SystemClock final : public Clock {
 public:
  TimePoint now() const override { return std::chrono::steady_clock::now(); }
  QDateTime wallNow() const override { return QDateTime::currentDateTimeUtc(); }
  QCoro::Task<> sleep(Duration duration) override { return QCoro::sleepFor(duration); }
};

}  // namespace

Clock& Clock::system() {
  static SystemClock clock;
  return clock;
}
