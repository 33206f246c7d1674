/*
 * Pairs a coroutine that waits for a leg's token with the report that the leg ended, whichever
 * comes first. A report that finds its waiter resolves it through a promise; otherwise the outcome
 * is stored until a wait for that token collects it. A numbered sleep guards each wait, and giving
 * the waiter another number makes an older sleep harmless. Session numbers do the same for whole
 * playbacks, and pausing keeps the unused safety time in the waiter for resume.
 */
#include "MapTravelerLegCoordinator.h"

#include "core/Clock.h"

#include <QFuture>
#include <QPointer>

#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace {
Clock::Duration millis(double seconds) { return Clock::Duration(qint64(std::llround(std::max(seconds, 0.0) * 1000))); }
}  // namespace

MapTravelerLegCoordinator::MapTravelerLegCoordinator(Clock& clock, QObject* parent) : QObject(parent), clock_(clock) {}
MapTravelerLegCoordinator::MapTravelerLegCoordinator(QObject* parent) : MapTravelerLegCoordinator(Clock::system(), parent) {}

MapTravelerLegCoordinator::~MapTravelerLegCoordinator() {
  if (waiter_) resolveWaiter(Outcome::cancelled);
}

double MapTravelerLegCoordinator::now() const {
  return std::chrono::duration<double>(clock_.now().time_since_epoch()).count();
}

quint64 MapTravelerLegCoordinator::beginSession() {
  // This already raises the session number, so coroutines of the former session see a mismatch;
  // the increment below gives the new session a number of its own.
  cancelAll();
  ++activeSessionID_;
  completedTokens_.clear();
  completedOrder_.clear();
  isPaused_ = false;
  return activeSessionID_;
}

void MapTravelerLegCoordinator::cancelAll() {
  ++activeSessionID_;
  isPaused_ = false;
  if (waiter_) resolveWaiter(Outcome::cancelled);
  completedTokens_.clear();
  completedOrder_.clear();
}

void MapTravelerLegCoordinator::resolveWaiter(Outcome outcome) {
  // The copy keeps the promise alive, because resetting the waiter destroys the struct that holds
  // it.
  const std::shared_ptr<QPromise<Outcome>> promise = waiter_->promise;
  waiter_.reset();  // a running safety slice finds no waiter of its number
  promise->addResult(outcome);
  promise->finish();
}

void MapTravelerLegCoordinator::markLegFinished(const QUuid& token, Outcome outcome) {
  if (waiter_ && waiter_->token == token) {
    resolveWaiter(outcome);
    return;
  }
  // A token reported twice takes the newer outcome but keeps its place in the queue, so map and
  // queue hold the same tokens and the oldest is dropped when a 25th arrives.
  if (!completedTokens_.contains(token)) completedOrder_.push_back(token);
  completedTokens_.insert(token, outcome);
  while (int(completedOrder_.size()) > kMaxEarlyOutcomes) {
    completedTokens_.remove(completedOrder_.front());
    completedOrder_.pop_front();
  }
}

QCoro::Task<MapTravelerLegCompletionOutcome> MapTravelerLegCoordinator::waitForLegCompletion(QUuid token,
                                                                                             quint64 sessionID,
                                                                                             double safetyTimeout) {
  if (sessionID != activeSessionID_) co_return Outcome::cancelled;
  if (const auto early = completedTokens_.constFind(token); early != completedTokens_.constEnd()) {
    const Outcome outcome = *early;
    // An early outcome is handed out once, and leaves both containers so that their sizes stay
    // equal.
    completedTokens_.remove(token);
    completedOrder_.erase(std::remove(completedOrder_.begin(), completedOrder_.end(), token), completedOrder_.end());
    co_return outcome;
  }
  // 0.5 becomes 1.5, 60 becomes 45, and NaN, which a clamp would not catch, becomes 1.5.
  const double seconds = std::clamp(std::isnan(safetyTimeout) ? 1.5 : safetyTimeout, 1.5, 45.0);
  if (waiter_) resolveWaiter(Outcome::cancelled);  // one leg wait at a time
  auto promise = std::make_shared<QPromise<Outcome>>();
  QFuture<Outcome> future = promise->future();
  promise->start();
  waiter_ = Waiter{token, promise, seconds, 0, std::nullopt};
  // While paused no timer starts; resume() arms it with the seconds stored in the waiter.
  if (!isPaused_) armSafetyTimeout(token, seconds, now());
  co_return co_await future;
}

void MapTravelerLegCoordinator::armSafetyTimeout(const QUuid& token, double seconds, double now) {
  if (!waiter_ || waiter_->token != token) return;
  waiter_->remainingSafetySeconds = std::max(seconds, 0.25);
  waiter_->safetySliceStartedAt = now;
  waiter_->safetySlice = ++nextSlice_;  // the older slice, if any, finds itself replaced
  runSafetySlice(token, waiter_->safetySlice, waiter_->remainingSafetySeconds);
}

QCoro::Task<> MapTravelerLegCoordinator::runSafetySlice(QUuid token, quint64 slice, double seconds) {
  // The coordinator may be destroyed during the sleep, so this pointer is checked before any
  // member is read.
  QPointer<MapTravelerLegCoordinator> self(this);
  co_await clock_.sleep(millis(seconds));
  if (!self || !waiter_ || waiter_->token != token || waiter_->safetySlice != slice) co_return;
  if (isPaused_) co_return;  // the time left is re-armed on resume
  resolveWaiter(Outcome::timedOut);
}

void MapTravelerLegCoordinator::pause() { pause(now()); }
void MapTravelerLegCoordinator::resume() { resume(now()); }

void MapTravelerLegCoordinator::pause(double now) {
  if (isPaused_) return;
  isPaused_ = true;
  if (!waiter_) return;
  if (waiter_->safetySliceStartedAt) {
    const double elapsed = now - *waiter_->safetySliceStartedAt;
    // With 5 s left, a pause after 2 s keeps 3 s. A pause with 0.2 s left keeps 0.5 s, so the leg
    // does not time out right after resuming.
    if (elapsed >= 0) waiter_->remainingSafetySeconds -= elapsed;
    waiter_->remainingSafetySeconds = std::max(waiter_->remainingSafetySeconds, 0.5);
  }
  waiter_->safetySliceStartedAt.reset();
  // Slice numbers are incremented before use and so start at 1, which means 0 matches no sleeping
  // slice.
  waiter_->safetySlice = 0;  // the running slice ends without effect
}

void MapTravelerLegCoordinator::resume(double now) {
  if (!isPaused_) return;
  isPaused_ = false;
  if (waiter_) armSafetyTimeout(waiter_->token, waiter_->remainingSafetySeconds, now);
}

QCoro::Task<bool> MapTravelerLegCoordinator::waitDwell(double seconds, quint64 sessionID) {
  QPointer<MapTravelerLegCoordinator> self(this);
  double remaining = std::isnan(seconds) || seconds < 0 ? 0 : seconds;
  while (remaining > 0.01) {
    if (sessionID != activeSessionID_) co_return false;
    const double slice = std::min(remaining, 0.12);
    co_await clock_.sleep(millis(slice));
    if (!self || sessionID != activeSessionID_) co_return false;
    // The pause state at the end of a slice decides whether the whole slice counts. Unpaused, 0.3
    // s runs as 0.12, 0.12 and 0.06.
    if (!isPaused_) remaining -= slice;
  }
  co_return sessionID == activeSessionID_;
}
