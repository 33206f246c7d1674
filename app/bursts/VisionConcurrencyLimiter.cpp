/*
 * Counts held slots; a caller finding none free suspends on a promise that a later release
 * finishes.
 */
#include "VisionConcurrencyLimiter.h"

#include <qcoro/qcorofuture.h>

QCoro::Task<> VisionConcurrencyLimiter::acquire() {
  if (running_ < maxConcurrent_) {
    ++running_;
    co_return;
  }
  auto promise = std::make_shared<QPromise<void>>();
  promise->start();
  waiters_.push_back(promise);
  QFuture<void> turn = promise->future();
  co_await turn;
}

void VisionConcurrencyLimiter::release() {
  if (!waiters_.empty()) {
    const auto next = waiters_.front();
    // The count stays unchanged, because the slot moves to the waiter.
    waiters_.pop_front();
    next->finish();
    return;
  }
  running_ = std::max(0, running_ - 1);
}
