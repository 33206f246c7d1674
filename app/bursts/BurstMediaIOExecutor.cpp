/*
 * Finds out on background threads whether a media file is readable and which files pair with it,
 * so a hanging disk does not hold up the caller. resolveAsync registers the request in inFlight,
 * starts its timer and queues it; pumpLocked starts workers as the limits allow. The worker and
 * the timer then race, and whichever takes the entry out of inFlight gives the answer. A timeout
 * before the file was found readable stalls its circuit for a while, and requests for it are then
 * refused without touching the disk. The shared state is guarded by one mutex, and completions run
 * outside it.
 */
#include "BurstMediaIOExecutor.h"

#include "bursts/BurstFileChecking.h"
#include "bursts/BurstMediaIOTimer.h"
#include "bursts/BurstPairedFileResolver.h"
#include "bursts/BurstVolumePaths.h"

#include <QFileInfo>
#include <QHash>
#include <QList>
#include <QStringList>

#include <algorithm>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace {

// The skipped texts answer a request refused on arrival, the purged one a queued request that
// pumpLocked finds stalled, the dropped one a queued request removed when its circuit trips, and
// the last two the request whose own timer ran out.
const QString kSkippedVolume = QStringLiteral("外接卷响应超时或离线（已跳过阻塞扫描）");
const QString kSkippedFolder = QStringLiteral("该目录响应超时或离线（已跳过阻塞扫描）");
const QString kPurgedQueued = QStringLiteral("路径响应超时或不可用（已跳过阻塞扫描）");
const QString kDroppedOnTrip = QStringLiteral("目录响应超时或不可用（已跳过阻塞）");
const QString kOwnTimeoutVolume = QStringLiteral("磁盘响应超时（外接卷响应缓慢）");
const QString kOwnTimeoutFolder = QStringLiteral("磁盘响应超时（目录访问阻塞）");

BurstResolvedMediaRecord blocked(const BurstPairedFiles& fallback, const QString& reason) {
  return {fallback, false, true, reason};
}

struct Pending {
  QString key;
  QString path;
  QString dir;
  BurstVolumePaths::Bucket bucket;
  QString circuit;
  qint64 revision = 0;
  BurstPairedFiles fallbackPair;
  BurstMediaIOTimer::Cancel timeout;
};

using Waiters = std::vector<BurstMediaIOExecutor::Completion>;

// Call this without the mutex: a completion may call resolveAsync again, which locks it.
void answer(const Waiters& waiters, const BurstResolvedMediaRecord& record) {
  for (const auto& waiter : waiters) waiter(record);
}

}  // namespace

struct BurstMediaIOExecutor::State : std::enable_shared_from_this<State> {
  std::shared_ptr<BurstFileChecking> checker;
  std::chrono::milliseconds timeout;
  Now now;

  mutable std::mutex mutex;
  int activeGlobalWorkers = 0;
  int peakGlobalWorkers = 0;
  QHash<QString, int> activePerDir;
  QHash<QString, int> activePerDomain;
  QList<Pending> pending;
  // Holds the result of the first disk check until the request is answered, so onTimeout can tell
  // a slow partner search from a file that cannot be reached.
  QHash<QString, bool> confirmedPrimary;
  // A listing is stored with its revision and reused only for a request of the same revision.
  QHash<QString, std::pair<qint64, QStringList>> dirCache;
  QHash<QString, TimePoint> stalledUntil;
  // A key is present exactly while its request is unanswered. Taking it out under the lock is what
  // keeps a waiter from being answered twice.
  QHash<QString, Waiters> inFlight;

  // An expired entry is not removed; it just no longer counts.
  bool isStalled(const QString& circuit, TimePoint at) const {
    const auto until = stalledUntil.constFind(circuit);
    return until != stalledUntil.constEnd() && *until > at;
  }

  // Starts what the limits allow, in arrival order, and answers queued requests whose
  // circuit has tripped meanwhile (later, off the lock).
  void pumpLocked() {
    const TimePoint at = now();
    // The index moves on only past entries that stay, and an entry that must wait does not hold up
    // those behind it. With A1 and A2 from one folder and B1 from another, A1 starts, A2 waits,
    // and B1 can still start if its domain has room.
    for (qsizetype i = 0; i < pending.size();) {
      const Pending& entry = pending[i];
      if (isStalled(entry.circuit, at)) {
        Pending purged = pending.takeAt(i);
        BurstMediaIOTimer::cancel(purged.timeout);
        Waiters waiters = inFlight.take(purged.key);
        if (!waiters.empty()) {
          // Posted to the timer because the caller holds the mutex here.
          BurstMediaIOTimer::shared().post([waiters = std::move(waiters), fallback = purged.fallbackPair] {
            answer(waiters, blocked(fallback, kPurgedQueued));
          });
        }
        continue;
      }
      // With one worker per folder, a second request for the folder waits for the first and can
      // then use the listing it cached.
      if (activeGlobalWorkers < kMaxGlobalWorkers && activePerDir.value(entry.dir) < 1 &&
          activePerDomain.value(entry.bucket.domain) < BurstVolumePaths::domainLimit(entry.bucket)) {
        Pending started = pending.takeAt(i);
        ++activeGlobalWorkers;
        peakGlobalWorkers = std::max(peakGlobalWorkers, activeGlobalWorkers);
        ++activePerDir[started.dir];
        ++activePerDomain[started.bucket.domain];
        // Copied while the lock is held, because the worker reads it without the lock.
        std::optional<QStringList> cached;
        const auto listing = dirCache.constFind(started.dir);
        if (listing != dirCache.constEnd() && listing->first == started.revision) cached = listing->second;
        launchWorker(std::move(started), std::move(cached));
        continue;
      }
      ++i;
    }
  }

  // Detached because a blocked disk call cannot be interrupted, and joining the thread would hang
  // with it. The thread shares ownership of the checker but not of the state.
  void launchWorker(Pending request, std::optional<QStringList> cachedSiblings) {
    std::thread([weak = weak_from_this(), checker = checker, request = std::move(request),
                 cachedSiblings = std::move(cachedSiblings)] {
      runWorker(weak, *checker, request, cachedSiblings);
    }).detach();
  }

  // The disk pass of one request. The state is held only between disk calls, so a released
  // executor is noticed and its late results dropped.
  static void runWorker(const std::weak_ptr<State>& weak, BurstFileChecking& checker, const Pending& request,
                        const std::optional<QStringList>& cachedSiblings) {
    if (weak.expired()) {
      BurstMediaIOTimer::cancel(request.timeout);
      return;
    }
    const bool readable = checker.fileExists(request.path) && checker.isReadableFile(request.path);
    {
      const auto state = weak.lock();
      if (!state) return BurstMediaIOTimer::cancel(request.timeout);
      std::unique_lock lock(state->mutex);
      if (!state->inFlight.contains(request.key)) {
        // Timed out meanwhile: its answer has gone out.
        lock.unlock();
        BurstMediaIOTimer::cancel(request.timeout);
        state->release(request);
        return;
      }
      state->confirmedPrimary.insert(request.key, readable);
    }
    QStringList siblings;
    if (cachedSiblings) {
      siblings = *cachedSiblings;
    } else if (checker.fileExists(request.dir)) {
      siblings = checker.contentsOfDirectory(request.dir);
      if (const auto state = weak.lock()) {
        const std::lock_guard lock(state->mutex);
        // Emptied as a whole once it is past the limit, so it holds at most one entry more than
        // that.
        if (state->dirCache.size() > kDirectoryCacheLimit) state->dirCache.clear();
        state->dirCache.insert(request.dir, {request.revision, siblings});
      }
    }
    const BurstPairedFiles pair = BurstPairedFileResolver::resolve(request.path, siblings, checker);
    BurstMediaIOTimer::cancel(request.timeout);
    const auto state = weak.lock();
    if (!state) return;
    // If the timer was faster, no waiters are left and this answers nobody. The slot must be
    // released all the same.
    state->completeRequest(request.key, {pair, readable, false, std::nullopt}, std::nullopt);
    state->release(request);
  }

  // Each started worker has to come through here once while the state lives, since this is what
  // lets queued requests start. Counters that reach zero are removed, so the maps hold only
  // folders and domains in use.
  void release(const Pending& request) {
    const std::lock_guard lock(mutex);
    activeGlobalWorkers = std::max(activeGlobalWorkers - 1, 0);
    for (auto [map, key] : {std::pair{&activePerDir, request.dir}, std::pair{&activePerDomain, request.bucket.domain}}) {
      if (--(*map)[key] <= 0) map->remove(key);
    }
    pumpLocked();
  }

  // Takes the request out of the queue if it never started; a running worker is left to finish. If
  // the file was already found readable, the answer is the file without a partner and the circuit
  // stays closed; otherwise the circuit trips.
  void onTimeout(const Pending& request) {
    bool stillInFlight = false;
    bool confirmed = false;
    {
      const std::lock_guard lock(mutex);
      stillInFlight = inFlight.contains(request.key);
      confirmed = confirmedPrimary.value(request.key, false);
      pending.removeIf([&](const Pending& p) { return p.key == request.key; });
    }
    if (!stillInFlight) return;
    if (confirmed) {
      // The file is there; only the partner search is given up.
      completeRequest(request.key, {request.fallbackPair, true, false, std::nullopt}, std::nullopt);
      return;
    }
    const QString reason = request.bucket.isExternalVolume ? kOwnTimeoutVolume : kOwnTimeoutFolder;
    completeRequest(request.key, blocked(request.fallbackPair, reason), request.circuit);
  }

  // With a trip, also removes the queued requests of the same circuit, which would only meet the
  // same stall. Requests already running are not touched. Everything is collected under the lock
  // and answered after it is released.
  void completeRequest(const QString& key, const BurstResolvedMediaRecord& record, const std::optional<QString>& trip) {
    Waiters waiters;
    std::vector<std::pair<Waiters, BurstResolvedMediaRecord>> dropped;
    {
      const std::lock_guard lock(mutex);
      if (trip) stalledUntil.insert(*trip, now() + kBreakerDuration);
      confirmedPrimary.remove(key);
      waiters = inFlight.take(key);
      if (trip) {
        for (qsizetype i = 0; i < pending.size();) {
          if (pending[i].circuit != *trip) {
            ++i;
            continue;
          }
          Pending entry = pending.takeAt(i);
          BurstMediaIOTimer::cancel(entry.timeout);
          dropped.emplace_back(inFlight.take(entry.key), blocked(entry.fallbackPair, kDroppedOnTrip));
        }
      }
    }
    answer(waiters, record);
    for (const auto& [entryWaiters, entryRecord] : dropped) answer(entryWaiters, entryRecord);
  }
};

BurstMediaIOExecutor::BurstMediaIOExecutor(std::shared_ptr<BurstFileChecking> checker, std::chrono::milliseconds timeout,
                                           Now now)
    : state_(std::make_shared<State>()) {
  state_->checker = std::move(checker);
  state_->timeout = timeout;
  // The steady clock does not jump when the system time is changed, so a stall lasts as long as
  // intended. A caller can pass its own clock.
  state_->now = now ? std::move(now) : Now([] { return std::chrono::steady_clock::now(); });
}

BurstMediaIOExecutor::~BurstMediaIOExecutor() = default;

// On a stalled circuit the completion runs before this returns, on the caller's thread; otherwise
// it runs later on another thread. Callers must be ready for both.
void BurstMediaIOExecutor::resolveAsync(const QString& path, qint64 revision, Completion completion) {
  Pending request;
  request.path = path;
  request.dir = QFileInfo(path).path();
  request.bucket = BurstVolumePaths::volumeBucket(path);
  request.circuit = BurstVolumePaths::circuit(path, request.bucket);
  request.revision = revision;
  request.key = requestKey(path, revision);
  const bool primaryIsRAW = BurstPairedFileResolver::isRAWPath(path);
  request.fallbackPair = {path, primaryIsRAW, std::nullopt, !primaryIsRAW};
  const TimePoint at = state_->now();

  std::unique_lock lock(state_->mutex);
  if (state_->isStalled(request.circuit, at)) {
    lock.unlock();
    completion(blocked(request.fallbackPair, request.bucket.isExternalVolume ? kSkippedVolume : kSkippedFolder));
    return;
  }
  // A second request for the same path and revision starts no work and no timer of its own; it
  // shares the first one's answer and remaining time.
  if (const auto waiting = state_->inFlight.find(request.key); waiting != state_->inFlight.end()) {
    waiting->push_back(std::move(completion));
    return;
  }
  state_->inFlight.insert(request.key, Waiters{std::move(completion)});
  // The time runs from here, so waiting in the queue uses it up too. Should the timer fire at
  // once, onTimeout waits for the mutex and still finds the request queued.
  request.timeout = BurstMediaIOTimer::shared().schedule(
      state_->timeout, [weak = std::weak_ptr<State>(state_), request] {
        if (const auto state = weak.lock()) state->onTimeout(request);
      });
  state_->pending.append(std::move(request));
  state_->pumpLocked();
}

// With the revision in the key, as in "a.jpg|7", a request for a newer revision does not join one
// still running for an older.
QString BurstMediaIOExecutor::requestKey(const QString& path, qint64 revision) {
  return path + QLatin1Char('|') + QString::number(revision);
}

// Forgets listings and stalls, so disks are tried again. Requests in flight and the worker counts
// stay, because running workers still have to answer and release their slots.
void BurstMediaIOExecutor::resetForRevision() {
  const std::lock_guard lock(state_->mutex);
  state_->dirCache.clear();
  state_->stalledUntil.clear();
}

int BurstMediaIOExecutor::activeWorkers() const {
  const std::lock_guard lock(state_->mutex);
  return state_->activeGlobalWorkers;
}

int BurstMediaIOExecutor::peakWorkers() const {
  const std::lock_guard lock(state_->mutex);
  return state_->peakGlobalWorkers;
}
