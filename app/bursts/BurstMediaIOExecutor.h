#pragma once

#include "bursts/BurstResolvedMediaRecord.h"

#include <QString>

#include <chrono>
#include <functional>
#include <memory>

class BurstFileChecking;

// A small pool of background workers that find out whether frame files are readable and
// which partner they have, without letting a slow card or a dead share block anything else:
// at most 6 workers in all, 1 per folder, 1 per removable or network volume and 2 per other
// domain; a time-out per request counted from when it is asked; and a breaker that skips a
// volume (or, on the system disk, a folder) for 15 s after it stalled. Requests for one
// path and revision share one disk pass, and each gets exactly one answer while the
// executor lives, on a background thread (at once on the caller's thread for a tripped
// breaker). Disk calls and answers never run under the executor's lock.
class BurstMediaIOExecutor {
 public:
  using Completion = std::function<void(const BurstResolvedMediaRecord&)>;
  using TimePoint = std::chrono::steady_clock::time_point;
  // The time the breakers are read against (the time-outs always run on real time).
  using Now = std::function<TimePoint()>;

  static constexpr int kMaxGlobalWorkers = 6;
  static constexpr std::chrono::seconds kBreakerDuration{15};
  // Folder listings kept before the cache is emptied.
  static constexpr int kDirectoryCacheLimit = 256;

  BurstMediaIOExecutor(std::shared_ptr<BurstFileChecking> checker, std::chrono::milliseconds timeout, Now now = {});
  ~BurstMediaIOExecutor();
  BurstMediaIOExecutor(const BurstMediaIOExecutor&) = delete;
  BurstMediaIOExecutor& operator=(const BurstMediaIOExecutor&) = delete;

  void resolveAsync(const QString& path, qint64 revision, Completion completion);
  // path + "|" + the revision: one request, and one record of the coordinator.
  static QString requestKey(const QString& path, qint64 revision);
  // A new library revision: folder listings and tripped breakers are forgotten.
  void resetForRevision();

  // Workers running now, and the most that ever ran at once.
  int activeWorkers() const;
  int peakWorkers() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};
