#include "PacedRefresh.h"

#include <QPointer>

PacedRefresh::PacedRefresh(Target target, Clock& clock, Clock::Duration scanInterval, QObject* parent)
    : QObject(parent), target_(std::move(target)), clock_(clock), scanInterval_(scanInterval) {}

void PacedRefresh::indexChanged(bool scanRunning) {
  if (!scanRunning) {
    refreshNow();
    return;
  }
  if (trailingTicket_ != 0) return;  // the waiting refresh will read this change too
  const Clock::TimePoint now = clock_.now();
  if (!lastRefresh_ || now - *lastRefresh_ >= scanInterval_) {
    refreshNow();
    return;
  }
  trailingTicket_ = ++tickets_;
  refreshLater(trailingTicket_, std::chrono::duration_cast<Clock::Duration>(scanInterval_ - (now - *lastRefresh_)));
}

void PacedRefresh::refreshNow() {
  trailingTicket_ = 0;
  lastRefresh_ = clock_.now();
  refreshWhenIdle();
}

void PacedRefresh::busyEnded() {
  if (!waitingForIdle_ || (target_.isBusy && target_.isBusy())) return;
  waitingForIdle_ = false;
  if (target_.refresh) target_.refresh();
}

void PacedRefresh::refreshWhenIdle() {
  if (target_.isBusy && target_.isBusy()) {
    waitingForIdle_ = true;
    return;
  }
  if (target_.refresh) target_.refresh();
}

QCoro::Task<> PacedRefresh::refreshLater(quint64 ticket, Clock::Duration wait) {
  QPointer<PacedRefresh> self(this);
  co_await clock_.sleep(wait);
  if (!self || ticket != trailingTicket_) co_return;
  refreshNow();
}
