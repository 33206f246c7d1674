#include "ManualClock.h"

#include <QCoreApplication>

#include <qcoro/qcorosignal.h>

ManualClock::ManualClock()
    : now_(std::chrono::steady_clock::now()), wallStart_(QDateTime::currentDateTimeUtc()), start_(now_) {}

QDateTime ManualClock::wallNow() const {
  return wallStart_.addMSecs(std::chrono::duration_cast<std::chrono::milliseconds>(now_ - start_).count());
}

QCoro::Task<> ManualClock::sleep(Duration duration) {
  const quint64 ticket = ++nextTicket_;
  wakeTimes_.emplace(now_ + duration, ticket);
  while (true) {
    const quint64 woken = co_await qCoro(this, &ManualClock::woke);
    if (woken == ticket) co_return;
  }
}

void ManualClock::advance(Duration duration) {
  const TimePoint target = now_ + duration;
  while (!wakeTimes_.empty() && wakeTimes_.begin()->first <= target) {
    const auto [when, ticket] = *wakeTimes_.begin();
    wakeTimes_.erase(wakeTimes_.begin());
    now_ = std::max(now_, when);
    emit woke(ticket);
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  }
  now_ = target;
  QCoreApplication::processEvents();
}
