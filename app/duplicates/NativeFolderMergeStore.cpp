/*
 * Fetches similar folder pairs from the service, asks it for a merge plan, starts the merge and
 * follows the job until it ends. load fills the pair list, buildPlan turns one listed pair and a
 * direction into the active plan, and startMerge posts that plan and hands the job to pollStatus.
 * These are coroutines, so after waiting for a reply they check that the store still exists, and
 * load and buildPlan also that their revision is current. Views learn of new state through the
 * changed signal.
 */
#include "NativeFolderMergeStore.h"

#include "DuplicatesReply.h"

#include "core/NotificationHub.h"
#include "core/PollUntil.h"
#include "core/Settings.h"
#include "platform/FileManager.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

namespace {

constexpr auto kRequestTimeout = std::chrono::seconds(60);

const QString kLoadFailed = QStringLiteral("读取相似文件夹失败：");
const QString kPlanFailed = QStringLiteral("合并方案生成失败");
const QString kStartRefused = QStringLiteral("启动文件夹合并失败");
const QString kStartFailed = QStringLiteral("启动合并失败：");
const QString kJobGone = QStringLiteral("合并任务已不存在（服务可能已重启），请重新检测后再合并。");
const QString kJobUnreachable = QStringLiteral("多次无法读取合并进度，已停止等待；请确认服务运行后重新检测。");

// The policy passed in is the one the plan was made under, so the service merges under the same
// scope and protection the plan was computed with.
QJsonObject startBody(const FolderMergePlan& plan, bool trash, const DuplicateStoragePolicy& policy) {
  return {{QStringLiteral("target_folder"), plan.target.path},
          {QStringLiteral("source_folder"), plan.source.path},
          {QStringLiteral("trash_source_after"), trash},
          {QStringLiteral("scope"), DuplicateStoragePolicy::rawValue(policy.scope)},
          {QStringLiteral("protect_external_backups"), policy.protectExternalBackups}};
}

ServiceHttp::Query pairsQuery(const DuplicateStoragePolicy& policy) {
  ServiceHttp::Query query{{QStringLiteral("limit"), QString::number(NativeFolderMergeStore::kPairLimit)},
                           {QStringLiteral("min_shared"), QString::number(NativeFolderMergeStore::kMinShared)}};
  return query + policy.queryItems();
}

ServiceHttp::Query planQuery(const QString& target, const QString& source, const DuplicateStoragePolicy& policy) {
  ServiceHttp::Query query{{QStringLiteral("target_folder"), target}, {QStringLiteral("source_folder"), source}};
  return query + policy.queryItems();
}

ServiceHttp::Query jobQuery(const QString& jobId) { return {{QStringLiteral("job_id"), jobId}}; }

bool isPairOf(const std::vector<FolderBackupPair>& pairs, const QString& target, const QString& source) {
  // Checked first, because a path given twice would pass both tests below.
  if (target == source) return false;
  // Both paths must belong to the same pair, in either order. With pairs (A, B) and (C, D), target
  // B with source A is accepted, while target A with source C is not.
  return std::any_of(pairs.begin(), pairs.end(), [&](const FolderBackupPair& p) {
    const auto isOne = [&](const QString& path) { return path == p.folderA.path || path == p.folderB.path; };
    return isOne(target) && isOne(source);
  });
}

// Sent when a job has been accepted and again when it ends, whether in success or in error.
void postTaskHint() { NotificationHub::shared().post(Notifications::TaskActivityHint); }

}  // namespace

NativeFolderMergeStore::NativeFolderMergeStore(QUrl baseUrl, DuplicateStoragePolicy policy, Clock& clock, QObject* parent)
    : QObject(parent),
      baseUrl_(std::move(baseUrl)),
      clock_(clock),
      storagePolicy_(policy),
      trashSourceAfter_(Settings::shared().boolValue(kTrashSourceKey, false)) {}

bool NativeFolderMergeStore::isExecuting() const {
  // Covers the time between sending the start request and receiving a job. After that the job's
  // state decides, and any state but running or starting counts as finished.
  if (isStarting_) return true;
  return activeJob_ && (activeJob_->state == QLatin1String("running") || activeJob_->state == QLatin1String("starting"));
}

void NativeFolderMergeStore::setTrashSourceAfter(bool on) {
  Settings::shared().setValue(kTrashSourceKey, on);
  publish(trashSourceAfter_, on);
}

void NativeFolderMergeStore::setStoragePolicy(const DuplicateStoragePolicy& policy) {
  // A policy change is ignored while a merge is starting or running, so the job and the shown
  // state keep belonging to one policy.
  if (policy == storagePolicy_ || isExecuting()) return;
  storagePolicy_ = policy;
  // The two counters make pending replies stale: this one for buildPlan, the next for load. The
  // dropped coroutines return without clearing their busy flags, which is why isLoading_ and
  // isPlanning_ are reset here.
  ++policyRevision_;
  ++loadRevision_;
  pairs_.clear();
  totalPairs_ = 0;
  errorMessage_.reset();
  statusToast_.reset();
  isLoading_ = false;
  isPlanning_ = false;
  // Nothing is fetched here; this lets the next loadIfNeeded ask under the new policy.
  hasLoadedOnce_ = false;
  dismissPlan();
  emit changed();
}

void NativeFolderMergeStore::loadIfNeeded() {
  if (hasLoadedOnce_ || isLoading_) return;
  load(false);
}

// A plain call gives way to a load in progress, while a forced one starts a second request and
// makes the first stale. The old pairs stay until new ones are decoded, so a failed reload does
// not empty the list.
QCoro::Task<> NativeFolderMergeStore::load(bool force) {
  if (isLoading_ && !force) co_return;
  QPointer<NativeFolderMergeStore> self(this);
  const qint64 revision = ++loadRevision_;
  isLoading_ = true;
  errorMessage_.reset();
  emit changed();

  const ServiceHttp::Query query = pairsQuery(storagePolicy_);
  const ServiceHttp::Timeout timeout = kRequestTimeout;
  HttpReply reply = co_await ServiceHttp::get(ServiceHttp::endpoint(baseUrl_, QStringLiteral("api/folders/backup-pairs"), query), timeout);
  // self is tested first, as loadRevision_ may not be read once the store is gone. If load 1 is
  // overtaken by load 2, its reply finds 1 != 2 and leaves without touching isLoading_, which now
  // belongs to load 2.
  if (!self || revision != loadRevision_) co_return;
  QString failure;
  if (reply.isOk()) {
    std::optional<FolderBackupPairsResponse> decoded = co_await duplicates_reply::decodeOffThread<FolderBackupPairsResponse>(reply.body);
    // Decoding is a second wait, during which the store can go or a newer load can start, so the
    // check is repeated.
    if (!self || revision != loadRevision_) co_return;
    if (decoded) {
      // The size fallback must be read before the next line moves the list away.
      totalPairs_ = decoded->totalPairs.value_or(static_cast<qint64>(decoded->pairs.size()));
      pairs_ = std::move(decoded->pairs);
      hasLoadedOnce_ = true;
    } else {
      failure = duplicates_reply::kUnreadable;
    }
  } else {
    failure = duplicates_reply::failureOf(reply);
  }
  if (!failure.isEmpty()) errorMessage_ = kLoadFailed + failure;
  isLoading_ = false;
  emit changed();
}

// The folder names are taken by value because the coroutine outlives the click that started it.
QCoro::Task<> NativeFolderMergeStore::buildPlan(QString targetFolder, QString sourceFolder) {
  if (isLoading_ || isPlanning_ || isExecuting()) co_return;
  if (!isPairOf(pairs_, targetFolder, sourceFolder)) co_return;
  QPointer<NativeFolderMergeStore> self(this);
  const qint64 revision = policyRevision_;
  const DuplicateStoragePolicy policy = storagePolicy_;
  isPlanning_ = true;
  planError_.reset();
  // Removes the result of an earlier job, so the new plan does not appear together with it.
  activeJob_.reset();
  emit changed();

  const ServiceHttp::Query query = planQuery(targetFolder, sourceFolder, policy);
  const ServiceHttp::Timeout timeout = kRequestTimeout;
  HttpReply reply = co_await ServiceHttp::get(ServiceHttp::endpoint(baseUrl_, QStringLiteral("api/folders/merge/plan"), query), timeout);
  if (!self || revision != policyRevision_) co_return;
  // Three outcomes are told apart: the service answered with an error and may explain it, no HTTP
  // answer came and only the transport error is known, or there is a body to decode.
  if (reply.isHttp() && !reply.isOk()) {
    planError_ = reply.detail().value_or(kPlanFailed);
  } else if (!reply.isHttp()) {
    planError_ = kPlanFailed + QStringLiteral("：") + reply.errorText;
  } else {
    std::optional<FolderMergePlan> plan = co_await duplicates_reply::decodeOffThread<FolderMergePlan>(reply.body);
    if (!self || revision != policyRevision_) co_return;
    if (plan) {
      // Stored together with the plan, so that startMerge can refuse a plan made under another
      // policy.
      plannedPolicy_ = policy;
      activePlan_ = std::move(plan);
    } else {
      planError_ = kPlanFailed + QStringLiteral("：") + duplicates_reply::kUnreadable;
    }
  }
  isPlanning_ = false;
  emit changed();
}

QCoro::Task<> NativeFolderMergeStore::startMerge(std::function<void()> onComplete) {
  if (isExecuting() || !activePlan_ || !plannedPolicy_ || *plannedPolicy_ != storagePolicy_) co_return;
  QPointer<NativeFolderMergeStore> self(this);
  isStarting_ = true;
  planError_.reset();
  emit changed();

  // The saved wish to trash the source counts only if this plan permits it: with sourceCanTrash
  // false, the request says false even when the setting is on.
  const bool trash = activePlan_->sourceCanTrash && trashSourceAfter_;
  const ServiceHttp::Timeout timeout = kRequestTimeout;
  HttpReply reply = co_await ServiceHttp::postJson(ServiceHttp::endpoint(baseUrl_, QStringLiteral("api/folders/merge/start")),
                                                   startBody(*activePlan_, trash, *plannedPolicy_), timeout);
  if (!self) co_return;
  if (!reply.isHttp()) {
    planError_ = kStartFailed + reply.errorText;
  } else if (!reply.isOk()) {
    planError_ = reply.detail().value_or(kStartRefused);
  } else if (auto status = json::decode<FolderMergeJobStatus>(reply.body)) {
    // Set before isStarting_ is cleared below, so isExecuting does not drop to false in between
    // when the job is reported as starting or running.
    activeJob_ = *status;
    postTaskHint();
    // Each polling loop has its own flag. The old loop is told to stop through its flag, and the
    // new one gets a fresh flag that the old one cannot affect.
    cancelPolling();
    pollCancelled_ = std::make_shared<bool>(false);
    // Not awaited, so startMerge can finish and clear isStarting_ while polling goes on.
    pollStatus(status->jobId, std::move(onComplete), pollCancelled_);
  } else {
    planError_ = kStartFailed + duplicates_reply::kUnreadable;
  }
  isStarting_ = false;
  emit changed();
}

QCoro::Task<> NativeFolderMergeStore::pollStatus(QString jobId, std::function<void()> onComplete,
                                                 std::shared_ptr<bool> cancelled) {
  QPointer<NativeFolderMergeStore> self(this);
  // Counts failed reads in a row, as a readable status sets it back to 0. The step below captures
  // it by reference, which works because this coroutine stays suspended until polling ends.
  int failures = 0;
  const auto alive = [&] { return self && !*cancelled; };
  const PollPlan plan{.interval = kPollInterval, .firstDelay = kPollInterval};
  co_await pollUntil(clock_, plan, alive, [&]() -> QCoro::Task<bool> {
    const ServiceHttp::Timeout timeout = kRequestTimeout;
    HttpReply reply = co_await ServiceHttp::get(
        ServiceHttp::endpoint(baseUrl_, QStringLiteral("api/folders/merge/status"), jobQuery(jobId)), timeout);
    // Returning true ends the polling; here it does so without touching a member of a store that
    // may be gone.
    if (!alive()) co_return true;
    std::optional<FolderMergeJobStatus> status = reply.isOk() ? json::decode<FolderMergeJobStatus>(reply.body) : std::nullopt;
    if (status) {
      failures = 0;
      planError_.reset();
      activeJob_ = *status;
      emit changed();
      if (status->state == QLatin1String("done")) {
        postTaskHint();
        publish(statusToast_, std::optional<QString>(completionMessage(*status)));
        // The pair list is reloaded before the callback runs. Afterwards only the store's
        // existence is checked, so dismissing the plan during the reload does not suppress the
        // callback.
        co_await load(true);
        if (!self) co_return true;
        if (onComplete) onComplete();
        co_return true;
      }
      if (status->state == QLatin1String("error")) {
        postTaskHint();
        co_return true;
      }
      co_return false;
    }
    // The service forgot the job (it restarted) or stays away: end with an error of our own
    // instead of holding the sheet open for ever.
    ++failures;
    // A 404 ends the wait at the first occurrence, while other failures must reach kMaxFailedPolls
    // without a good read between them.
    if (reply.status == 404 || failures >= kMaxFailedPolls) {
      // Starts from the last known status, so what it reported about progress is kept. The error
      // state set below makes isExecuting false, which lets dismissPlan work again.
      FolderMergeJobStatus ended = activeJob_.value_or(FolderMergeJobStatus{});
      ended.jobId = jobId;
      ended.state = QStringLiteral("error");
      ended.error = reply.status == 404 ? reply.detail().value_or(kJobGone) : kJobUnreachable;
      activeJob_ = ended;
      planError_.reset();
      emit changed();
      postTaskHint();
      co_return true;
    }
    publish(planError_, std::optional<QString>(kRetryNotice));
    // A failed read waits a while longer before the next one.
    const Clock::Duration pause = kRetryPause;
    co_await clock_.sleep(pause);
    co_return false;
  });
}

// Raises the flag before letting go of it; the loop holds its own shared pointer and reads it
// after its next wait. This stops only the reading of progress and sends nothing to the service.
void NativeFolderMergeStore::cancelPolling() {
  if (pollCancelled_) *pollCancelled_ = true;
  pollCancelled_.reset();
}

void NativeFolderMergeStore::dismissPlan() {
  // While a merge is starting or running the plan stays, and so does the sheet that depends on it.
  if (isExecuting()) return;
  cancelPolling();
  activePlan_.reset();
  plannedPolicy_.reset();
  activeJob_.reset();
  planError_.reset();
  emit changed();
}

// Unlike dismissPlan this also works during a merge: it drops only the plan, while the job, its
// error and the polling remain.
void NativeFolderMergeStore::clearActivePlan() {
  if (!activePlan_) return;
  publish(activePlan_, std::nullopt);
}

void NativeFolderMergeStore::revealInFileManager(const QString& path) {
  // Tested up front, so a folder that is gone gets its own message rather than a general failure.
  if (!QFileInfo::exists(path)) {
    emit revealFailed(QStringLiteral("这个文件夹已不在原处（硬盘可能已拔出），无法显示。"));
    return;
  }
  FileManager::reveal({path}, this, [this](const QString& failure) { emit revealFailed(failure); });
}

QString NativeFolderMergeStore::completionMessage(const FolderMergeJobStatus& status) {
  const QString n = QString::number(status.copiedFiles.value_or(0));
  // The trash error is looked at first, so it is reported even if sourceTrashed is also set; an
  // empty error text counts as none. With 12 copied files, no error and sourceTrashed true, the
  // second message appears with 12. A missing count is shown as 0.
  if (status.sourceTrashError && !status.sourceTrashError->isEmpty()) {
    return QStringLiteral("合并完成（复制 ") + n + QStringLiteral(" 张），但源文件夹清理未完成：") + *status.sourceTrashError;
  }
  if (status.sourceTrashed.value_or(false)) {
    return QStringLiteral("智能合并完成（补齐 ") + n + QStringLiteral(" 张），多余文件夹已安全移入回收站");
  }
  return QStringLiteral("智能合并完成，安全补齐 ") + n + QStringLiteral(" 张独有照片");
}
