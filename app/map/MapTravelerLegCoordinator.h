#pragma once

#include <QHash>
#include <QObject>
#include <QPromise>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include <deque>
#include <memory>
#include <optional>

class Clock;

enum class MapTravelerLegCompletionOutcome { completed, cancelled, timedOut };

// Where the playback loop and the walker meet. The loop hands the map a leg and waits here until
// the walker reports it finished, a safety time-out fires or playback stops; between stops it
// dwells here. Sessions number the playbacks, so a loop whose playback was stopped or restarted
// ends at its next check. While paused, neither the safety time nor the dwell runs. Time is the
// given clock's, so tests run it on virtual time. Main thread.
class MapTravelerLegCoordinator : public QObject {
  Q_OBJECT
 public:
  using Outcome = MapTravelerLegCompletionOutcome;
  // Outcomes kept for legs nobody waits for yet.
  static constexpr int kMaxEarlyOutcomes = 24;

  explicit MapTravelerLegCoordinator(Clock& clock, QObject* parent = nullptr);
  explicit MapTravelerLegCoordinator(QObject* parent = nullptr);
  ~MapTravelerLegCoordinator() override;

  // Ends any session, starts a new one and returns its number.
  quint64 beginSession();
  bool isCurrentSession(quint64 id) const { return id == activeSessionID_; }
  // Ends the session; a pending leg wait returns cancelled.
  void cancelAll();
  void markLegFinished(const QUuid& token, Outcome outcome = Outcome::completed);
  // Safety time-out clamped to 1.5–45 s of unpaused time.
  QCoro::Task<Outcome> waitForLegCompletion(QUuid token, quint64 sessionID, double safetyTimeout);
  // True when the dwell ran out with the session still current; counted in slices of ≤ 0.12 s
  // that do not count while paused.
  QCoro::Task<bool> waitDwell(double seconds, quint64 sessionID);
  void pause();
  void pause(double now);
  void resume();
  void resume(double now);

  // Seconds of the coordinator's clock.
  double now() const;
  Clock& clock() const { return clock_; }

  // State, also for tests.
  quint64 activeSessionID() const { return activeSessionID_; }
  bool isPaused() const { return isPaused_; }
  int earlyOutcomeCount() const { return int(completedOrder_.size()); }
  bool hasEarlyOutcome(const QUuid& token) const { return completedTokens_.contains(token); }
  bool isWaiting() const { return waiter_.has_value(); }
  double remainingSafetySeconds() const { return waiter_ ? waiter_->remainingSafetySeconds : 0; }

 private:
  struct Waiter {
    QUuid token;
    std::shared_ptr<QPromise<Outcome>> promise;
    double remainingSafetySeconds = 0;
    quint64 safetySlice = 0;  // the running timer's number; 0: none runs
    std::optional<double> safetySliceStartedAt;
  };

  void armSafetyTimeout(const QUuid& token, double seconds, double now);
  QCoro::Task<> runSafetySlice(QUuid token, quint64 slice, double seconds);
  // Removes the waiter and resumes it with the outcome.
  void resolveWaiter(Outcome outcome);

  Clock& clock_;
  quint64 activeSessionID_ = 0;
  bool isPaused_ = false;
  QHash<QUuid, Outcome> completedTokens_;
  std::deque<QUuid> completedOrder_;
  std::optional<Waiter> waiter_;
  quint64 nextSlice_ = 0;
};
