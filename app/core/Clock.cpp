#include "Clock.h"

#include <QObject>
#include <QTimer>

#include <coroutine>
#include <mutex>
#include <unordered_set>

namespace {

// The timers of the sleepers whose wake-up has not come. A sleeper the program leaves behind
// when it ends stays listed, its frame held through the timer's slot instead of lost.
struct Sleepers {
  std::mutex lock;
  std::unordered_set<QTimer*> timers;

  static Sleepers& shared() {
    static auto* sleepers = new Sleepers;
    return *sleepers;
  }
};

class SleepAwaiter {
 public:
  explicit SleepAwaiter(Clock::Duration duration) : duration_(duration) {}

  // Even a zero sleep waits for the event loop once.
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> waiter) {
    auto* timer = new QTimer;
    timer->setSingleShot(true);
    Sleepers& sleepers = Sleepers::shared();
    {
      const std::lock_guard guard(sleepers.lock);
      sleepers.timers.insert(timer);
    }
    QObject::connect(timer, &QTimer::timeout, timer, [timer, waiter, &sleepers] {
      {
        const std::lock_guard guard(sleepers.lock);
        sleepers.timers.erase(timer);
      }
      timer->deleteLater();
      waiter.resume();
    });
    timer->start(duration_);
  }
  void await_resume() const noexcept {}

 private:
  Clock::Duration duration_;
};

class SystemClock final : public Clock {
 public:
  TimePoint now() const override { return std::chrono::steady_clock::now(); }
  QDateTime wallNow() const override { return QDateTime::currentDateTimeUtc(); }
  QCoro::Task<> sleep(Duration duration) override { co_await SleepAwaiter(duration); }
};

}  // namespace

Clock& Clock::system() {
  static SystemClock clock;
  return clock;
}
