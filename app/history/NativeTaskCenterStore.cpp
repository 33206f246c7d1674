/*
 * Keeps one list of background jobs, joined from the service's answer and from the jobs the
 * program registers. refreshOnce fetches the service's part, rebuildMergedTasks joins both parts,
 * and ensurePollingState then starts or ends the timed loop according to that list. Until
 * configure has given the base URL, refreshing, stopping and retrying return without effect. The
 * coroutines outlive the call that started them, so those that go on to use the store after a wait
 * hold a QPointer and check it first.
 */
#include "NativeTaskCenterStore.h"

#include "PortfolioExportTaskJob.h"
#include "core/Clock.h"
#include "core/NativeEngine.h"
#include "core/NotificationHub.h"
#include "core/PollUntil.h"
#include "core/ServiceHttp.h"
#include "portfolio/PortfolioExportStore.h"

#include <algorithm>
#include <chrono>

namespace {

using namespace std::chrono_literals;
constexpr auto kRequestTimeout = 10s;

}  // namespace

NativeTaskCenterStore& NativeTaskCenterStore::shared() {
  // The initialiser of a local static runs once, on the first call, so the export job is
  // registered a single time.
  static NativeTaskCenterStore* store = [] {
    auto* center = new NativeTaskCenterStore(Clock::system());  // lives as long as the process
    center->addAppJob(BackgroundTaskKind::portfolioExport, PortfolioExportTaskJob::make(PortfolioExportStore::shared()));
    return center;
  }();
  return *store;
}

NativeTaskCenterStore::NativeTaskCenterStore(Clock& clock, QObject* parent) : QObject(parent), clock_(clock) {
  NotificationHub::shared().observe(Notifications::TaskActivityHint, this, [this](const QVariantMap&) {
    refreshAndStartPollingIfNeeded();
  });
}

void NativeTaskCenterStore::configure(const QUrl& baseUrl, NativeEngine* engine) {
  baseUrl_ = baseUrl;
  engine_ = engine;
  // Shows the program's own jobs at once, without waiting for the service's answer.
  rebuildMergedTasks();
  refreshOnce();
}

void NativeTaskCenterStore::addAppJob(BackgroundTaskKind kind, AppJob job) {
  // Done before the job is moved into the list, as its functions cannot be relied on after the
  // move.
  if (job.watch) {
    job.watch(this, [this] {
      // The list comes first, since ensurePollingState counts the running jobs in it.
      rebuildMergedTasks();
      ensurePollingState();
    });
  }
  appJobs_.emplace_back(kind, std::move(job));
  rebuildMergedTasks();
}

int NativeTaskCenterStore::runningCount() const {
  return static_cast<int>(std::count_if(tasks_.begin(), tasks_.end(), [](const auto& t) { return t.isRunning(); }));
}

bool NativeTaskCenterStore::hasRecentFailure() const {
  return std::any_of(tasks_.begin(), tasks_.end(), [](const auto& t) { return t.status == QLatin1String("failed"); });
}

// Kept for retryTask, which starts a scan again with these two values.
void NativeTaskCenterStore::rememberScan(const QString& mode, const QString& folderPath) {
  lastScanMode_ = mode;
  lastScanFolder_ = folderPath;
  emit lastScanChanged();
}

QCoro::Task<> NativeTaskCenterStore::refreshOnce() {
  if (!baseUrl_) co_return;
  QPointer self(this);
  // Numbers the requests so that late answers can be told apart: if request 2 is answered first,
  // refreshShown_ is 2, and request 1 fails the test 1 > 2 when it arrives.
  const quint64 asked = ++refreshesAsked_;
  isRefreshing_ = true;
  ++refreshesUnderWay_;
  emit changed();
  const JsonReply<BackendTaskOverviewResponse> reply = co_await ServiceHttp::getJson<BackendTaskOverviewResponse>(
      ServiceHttp::endpoint(*baseUrl_, QStringLiteral("api/tasks/overview")), kRequestTimeout);
  if (!self) co_return;
  --refreshesUnderWay_;
  // Anything but a readable answer keeps the service's items of the last one; an answer to an
  // older request than the one shown is stale and dropped.
  if (reply.value && asked > refreshShown_) {
    refreshShown_ = asked;
    backendTasks_ = reply.value->tasks;
  }
  // Runs after a failed request too, because the program's own jobs may have moved during the
  // wait.
  rebuildMergedTasks();
  ensurePollingState();
  isRefreshing_ = false;
  emit changed();
}

QCoro::Task<> NativeTaskCenterStore::refreshAndStartPollingIfNeeded() {
  QPointer self(this);
  co_await refreshOnce();
  // Needed besides the call in refreshOnce, which returns early without a base URL; own jobs and
  // an open popover still want polling then.
  if (self) ensurePollingState();
}

std::vector<UnifiedTaskItem> NativeTaskCenterStore::merged(std::vector<UnifiedTaskItem> own,
                                                           const std::vector<BackendTaskOverviewItem>& service) {
  std::vector<UnifiedTaskItem> items = std::move(own);
  for (const BackendTaskOverviewItem& task : service) {
    const std::optional<BackgroundTaskKind> kind = BackgroundTaskKinds::fromRawValue(task.kind);
    UnifiedTaskItem item{task.taskId,  kind.value_or(BackgroundTaskKind::scan),
                         task.title,   task.status,
                         task.detail,  task.progress,
                         task.total,   std::nullopt,
                         task.canCancel, task.canRetry,
                         task.honestLimitation, task.updatedAt,
                         task.opId};
    // 30 of 120 gives 0.25 and 130 of 120 is held to 1.0; a total of 0 leaves the fraction empty,
    // which avoids the division and shows no bar.
    if (task.total >= 1) item.fraction = std::min(1.0, double(task.progress) / double(task.total));
    // A job of a kind this program does not know is shown, but never stopped or restarted:
    // the scan's routes would reach another job.
    if (!kind) item.canCancel = item.canRetry = false;
    items.push_back(std::move(item));
  }
  std::stable_sort(items.begin(), items.end(), [](const UnifiedTaskItem& a, const UnifiedTaskItem& b) {
    if (a.isRunning() != b.isRunning()) return a.isRunning();
    return a.updatedAt > b.updatedAt;
  });
  return items;
}

void NativeTaskCenterStore::rebuildMergedTasks() {
  // The Photos import before the portfolio export, whichever registered first.
  std::vector<UnifiedTaskItem> own;
  for (const BackgroundTaskKind ownKind : {BackgroundTaskKind::appleImport, BackgroundTaskKind::portfolioExport}) {
    for (const auto& [kind, job] : appJobs_) {
      if (kind != ownKind || !job.item) continue;
      if (auto item = job.item()) own.push_back(std::move(*item));
    }
  }
  // The service's items of the last answer are merged again, so a change in an own job needs no
  // request.
  std::vector<UnifiedTaskItem> next = merged(std::move(own), backendTasks_);
  if (next == tasks_) return;
  tasks_ = std::move(next);
  emit changed();
}

bool NativeTaskCenterStore::pollingWanted() const { return isPopoverPresented_ || runningCount() > 0; }

// Brings the loop in line with pollingWanted(); a call when nothing has changed does nothing.
void NativeTaskCenterStore::ensurePollingState() {
  if (!pollingWanted()) {
    if (polling_) {
      polling_ = false;
      ++pollGeneration_;  // the running loop ends at its next check
      emit changed();
    }
    return;
  }
  if (polling_) return;
  // Set before the signal and the loop, so a listener that leads back here meets the check above
  // and starts no second loop.
  polling_ = true;
  emit changed();
  // Each loop gets a number of its own: loop 3 is stopped by raising the counter to 4, the next
  // one runs as 5, and loop 3 ends even though polling is wanted again.
  runPoll(++pollGeneration_);
}

QCoro::Task<> NativeTaskCenterStore::runPoll(quint64 generation) {
  QPointer self(this);
  // Both closures are named and reach the guard in this frame by reference (see pollUntil).
  const auto alive = [&] { return self && self->pollGeneration_ == generation && self->pollingWanted(); };
  const auto step = [&]() -> QCoro::Task<bool> {
    co_await self->refreshOnce();
    co_return false;
  };
  co_await pollUntil(clock_, {.interval = kPollInterval, .firstDelay = kPollInterval}, alive, step);
  // A loop that ends late must not clear the flag of its successor, hence the second look at the
  // generation.
  if (self && self->pollGeneration_ == generation && self->polling_) {
    self->polling_ = false;
    emit self->changed();
  }
}

void NativeTaskCenterStore::setPopoverOpen(bool open) {
  if (isPopoverPresented_ == open) return;
  isPopoverPresented_ = open;
  emit changed();
  if (open) {
    // Opening fetches right away; the loop's first refresh would come only after a full interval.
    refreshAndStartPollingIfNeeded();
  } else {
    ensurePollingState();
  }
}

// Callers check baseUrl_ before calling, as it is dereferenced here unchecked. The strings are
// taken by value because the coroutine may outlive the caller's.
QCoro::Task<bool> NativeTaskCenterStore::postEmpty(QString path, QString segment) {
  QUrl url = ServiceHttp::endpoint(*baseUrl_, path);
  // The job id travels as one path segment, whatever it holds.
  if (!segment.isEmpty()) {
    // An id "a/b" becomes "a%2Fb"; the path is read and set in encoded form so that this escape
    // survives and the id is not split in two.
    url.setPath(url.path(QUrl::FullyEncoded) + QString::fromLatin1(QUrl::toPercentEncoding(segment)), QUrl::TolerantMode);
  }
  const HttpReply reply = co_await ServiceHttp::postEmpty(url, kRequestTimeout);
  co_return reply.isOk();
}

// The item is a copy, as tasks_ may be replaced while a request is under way.
QCoro::Task<> NativeTaskCenterStore::cancelTask(UnifiedTaskItem item) {
  if (!item.canCancel || !baseUrl_) co_return;
  QPointer self(this);
  switch (item.kind) {
    case BackgroundTaskKind::scan:
      co_await postEmpty(QStringLiteral("api/scan/stop"));
      break;
    case BackgroundTaskKind::driveVerify:
      co_await postEmpty(QStringLiteral("api/drives/verify/stop"));
      break;
    case BackgroundTaskKind::timeEdit:
      if (!item.opId.isEmpty()) {
        co_await postEmpty(QStringLiteral("api/photos/time/stop/"), item.opId);
      }
      break;
    case BackgroundTaskKind::gpsEdit:
    case BackgroundTaskKind::folderMerge:
      break;
    case BackgroundTaskKind::appleImport:
    case BackgroundTaskKind::portfolioExport:
      for (const auto& [kind, job] : appJobs_) {
        if (kind == item.kind && job.cancel) job.cancel();
      }
      break;
  }
  // Asked whatever the request returned, so the list shows the state the service reports and not
  // an assumed one.
  if (self) co_await refreshOnce();
}

QCoro::Task<> NativeTaskCenterStore::retryTask(UnifiedTaskItem item) {
  if (!item.canRetry || !baseUrl_) co_return;
  QPointer self(this);
  switch (item.kind) {
    case BackgroundTaskKind::scan:
      // Starts the remembered scan; nothing is taken from the item. engine_ turns null if the
      // engine is destroyed, and then no scan starts.
      if (engine_) engine_->startScan(lastScanMode_, lastScanFolder_);
      break;
    case BackgroundTaskKind::driveVerify:
      co_await postEmpty(QStringLiteral("api/drives/verify"));
      break;
    case BackgroundTaskKind::timeEdit:
    case BackgroundTaskKind::gpsEdit:
    case BackgroundTaskKind::folderMerge:
      break;
    case BackgroundTaskKind::appleImport:
    case BackgroundTaskKind::portfolioExport:
      // A copy: a job registered during a retry would move the list under the loop.
      for (const auto jobs = appJobs_; const auto& [kind, job] : jobs) {
        if (kind == item.kind && job.retry) {
          co_await job.retry();
          if (!self) co_return;
        }
      }
      break;
  }
  if (self) co_await refreshOnce();
}
