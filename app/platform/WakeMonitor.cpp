#include "WakeMonitor.h"

#include <QDBusConnection>

#include <time.h>

namespace {

constexpr int kGapCheckMs = 5000;
// A gap smaller than this is scheduling noise, not a suspend.
constexpr std::int64_t kSuspendGapMs = 3000;

std::int64_t clockMs(clockid_t clock) {
  timespec now{};
  ::clock_gettime(clock, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

}  // namespace

WakeMonitor::WakeMonitor(QObject* parent) : WakeEvents(parent) {
  QDBusConnection bus = QDBusConnection::systemBus();
  usesBus_ = bus.isConnected() &&
             bus.connect(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                         QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"), this,
                         SLOT(prepareForSleep(bool)));
  if (usesBus_) return;
  lastBootMs_ = clockMs(CLOCK_BOOTTIME);
  lastMonotonicMs_ = clockMs(CLOCK_MONOTONIC);
  gapTimer_.setInterval(kGapCheckMs);
  connect(&gapTimer_, &QTimer::timeout, this, &WakeMonitor::checkClockGap);
  gapTimer_.start();
}

WakeMonitor& WakeMonitor::shared() {
  static WakeMonitor* monitor = new WakeMonitor;  // lives as long as the process
  return *monitor;
}

void WakeMonitor::prepareForSleep(bool sleeping) {
  if (!sleeping) emit woke();
}

void WakeMonitor::checkClockGap() {
  const std::int64_t boot = clockMs(CLOCK_BOOTTIME);
  const std::int64_t monotonic = clockMs(CLOCK_MONOTONIC);
  const std::int64_t gap = (boot - lastBootMs_) - (monotonic - lastMonotonicMs_);
  lastBootMs_ = boot;
  lastMonotonicMs_ = monotonic;
  if (gap >= kSuspendGapMs) emit woke();
}
