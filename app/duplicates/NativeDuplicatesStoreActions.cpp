// The store's actions on the groups: hand-off scope, cleanup plan, Trash, undo, reveal and
// the toast that reports them.
#include "DuplicatesHandoffResolveResponse.h"
#include "DuplicatesReply.h"
#include "NativeDuplicatesStore.h"

#include "core/CrossModuleHandoffCoordinator.h"
#include "core/NativeColdCache.h"
#include "core/TrashActionResponse.h"
#include "platform/FileManager.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>

namespace {

constexpr auto kResolveTimeout = std::chrono::seconds(30);
constexpr auto kPlanTimeout = std::chrono::seconds(60);
// The base time for a move: trashPaths hands it to ServiceHttp::forFiles together with the number
// of files, while undoLastTrash uses it as it stands.
constexpr auto kTrashTimeout = std::chrono::seconds(60);

const QString kStaleCacheRefusal = QStringLiteral("正在展示离线缓存或尚未完成修订核对，请先点击刷新");
const QString kPlanRefusal = QStringLiteral("图库刚刚发生变化，已暂停清理计划并提示刷新核对");
const QString kTrashRefusal = QStringLiteral("图库刚刚发生变化，已暂停清理并提示刷新核对");
const QString kExpiredHandoff = QStringLiteral("流转会话引用已失效或为空，未回退加载整库");
// This and kUndoFailed end in a colon because the reason of the failure is appended to them.
const QString kTrashFailed = QStringLiteral("移入回收站失败：");
const QString kUndoFailed = QStringLiteral("撤销恢复失败：");

// Brace lists stay out of coroutines (GCC cannot build them in a coroutine frame).
QJsonObject resolveBody(const HandoffToken& token, const QStringList& paths, const DuplicateStoragePolicy& policy) {
  return {{QStringLiteral("target"), HandoffTargets::resolveWord(HandoffTarget::duplicates)},
          {QStringLiteral("source"), HandoffSources::rawValue(token.source)},
          {QStringLiteral("paths"), QJsonArray::fromStringList(paths)},
          {QStringLiteral("scope"), DuplicateStoragePolicy::rawValue(policy.scope)},
          {QStringLiteral("protect_external_backups"), policy.protectExternalBackups}};
}
QJsonObject trashBody(const QStringList& paths) { return {{QStringLiteral("file_paths"), QJsonArray::fromStringList(paths)}}; }
QJsonObject restoreBody(const QString& batch) { return {{QStringLiteral("batch_id"), batch}}; }

// Keeps the first occurrence of each path in its order, so a, "", b, a becomes a, b. trashPaths
// counts failures as the size of this list minus the files moved, so a path listed twice would
// show up as a failure that did not happen.
QStringList distinctNonEmpty(const QStringList& paths) {
  QStringList out;
  QSet<QString> seen;
  for (const QString& path : paths) {
    if (!path.isEmpty() && !seen.contains(path)) {
      seen.insert(path);
      out << path;
    }
  }
  return out;
}

}  // namespace

void NativeDuplicatesStore::showToast(const QString& text, ToastTone tone) {
  // The tone is set before the message is published because both properties notify through
  // toastMessageChanged; a listener that reads the tone then gets the one that belongs to the new
  // text.
  toastTone_ = tone;
  publish(toastMessage_, std::optional<QString>(text), &NativeDuplicatesStore::toastMessageChanged);
  // An older toast's timer finds another id and leaves this one its full time.
  hideToastLater(++toastId_);
}

// Clears the toast after its lifetime if it is still the newest. With toast 1 shown at 0 s and
// toast 2 at 3 s, the first timer wakes at 5 s, finds id 2 and does nothing; the second clears the
// message at 8 s. The QPointer covers a store destroyed during the sleep.
QCoro::Task<> NativeDuplicatesStore::hideToastLater(quint64 toastId) {
  QPointer<NativeDuplicatesStore> self(this);
  const Clock::Duration lifetime = kToastLifetime;
  co_await clock_.sleep(lifetime);
  if (self && toastId == toastId_) publish(toastMessage_, std::nullopt, &NativeDuplicatesStore::toastMessageChanged);
}

// Checks local state first, which costs no request, and asks the service only when there is a
// cached revision to compare. The caller supplies the refusal text for a revision mismatch, and
// since the refusal toast is shown here, callers just return on false. They must also check that
// the store still exists, as this can suspend.
QCoro::Task<bool> NativeDuplicatesStore::passesRevisionGuard(QString refusal) {
  if (isShowingStaleCache() || isValidatingCache_) {
    showNotice(kStaleCacheRefusal);
    co_return false;
  }
  // Without a cached revision of at least 1 there is nothing to compare, so the action goes on.
  // This is also the case after loadHandoffScope, which clears cachedRevision_.
  if (!cachedRevision_ || *cachedRevision_ < 1) co_return true;
  QPointer<NativeDuplicatesStore> self(this);
  const NativeColdCache::GuardVerdict verdict = co_await NativeColdCache::verifyRevisionGuard(baseUrl_, *cachedRevision_);
  if (!self) co_return false;
  if (verdict.ok) co_return true;
  // Records the revision the service reported, so that the mismatch with cachedRevision_ is
  // visible in the store's state and not just in the toast.
  publish(liveDBRevision_, verdict.current, &NativeDuplicatesStore::liveDBRevisionChanged);
  showNotice(refusal);
  co_return false;
}

// Resolves the token's paths through the service and shows the result as a first page. On failure
// the groups and the active token stay as they were and a toast gives the reason. It returns at
// once while a cleanup or a plan is running, which trashPaths has to allow for when it reloads a
// scope.
QCoro::Task<> NativeDuplicatesStore::loadHandoffScope(HandoffToken token) {
  if (isCleaning_ || isPreparingPlan_) co_return;
  const QStringList paths = CrossModuleHandoffCoordinator::shared().paths(token.id);
  if (paths.isEmpty()) {
    // The set is gone: an empty scope, never the whole library in its place.
    publish(activeHandoffToken_, std::optional<HandoffToken>(token), &NativeDuplicatesStore::activeHandoffTokenChanged);
    publish(handoffAcceptedCount_, qint64(0), &NativeDuplicatesStore::handoffAcceptedCountChanged);
    publish(handoffExcludedSummary_, kExpiredHandoff, &NativeDuplicatesStore::handoffExcludedSummaryChanged);
    // The cached revision described the rows that are now being cleared; left in place,
    // passesRevisionGuard would go on comparing it.
    publish(cachedRevision_, std::nullopt, &NativeDuplicatesStore::cachedRevisionChanged);
    publish(isValidatingCache_, false, &NativeDuplicatesStore::isValidatingCacheChanged);
    clearResults();
    offset_ = 0;
    // Stamped although no request ran, so the empty scope counts as loaded.
    lastLoadedAt_ = clock_.now();
    co_return;
  }
  QPointer<NativeDuplicatesStore> self(this);
  // Raising the generation makes the replies of earlier loads outdated. The local copy is compared
  // again after each suspension, so this call publishes no groups once a newer load has begun.
  const quint64 generation = ++loadGeneration_;
  publish(isResolvingHandoff_, true, &NativeDuplicatesStore::isResolvingHandoffChanged);
  publish(isLoading_, true, &NativeDuplicatesStore::isLoadingChanged);
  publish(isLoadingMore_, false, &NativeDuplicatesStore::isLoadingMoreChanged);
  publish(errorMessage_, std::nullopt, &NativeDuplicatesStore::errorMessageChanged);
  publish(cachedRevision_, std::nullopt, &NativeDuplicatesStore::cachedRevisionChanged);
  publish(isValidatingCache_, false, &NativeDuplicatesStore::isValidatingCacheChanged);

  const ServiceHttp::Timeout timeout = kResolveTimeout;
  HttpReply reply = co_await ServiceHttp::postJson(ServiceHttp::endpoint(baseUrl_, QStringLiteral("api/handoff/resolve")),
                                                   resolveBody(token, paths, storagePolicy_), timeout);
  if (!self) co_return;
  if (isCurrent(generation)) {
    auto outcome = co_await duplicates_reply::read<DuplicatesHandoffResolveResponse>(reply);
    if (!self) co_return;
    // Reading the reply suspends too, so the generation checked before it may have passed by now.
    if (isCurrent(generation) && outcome.value) {
      const DuplicatesHandoffResolveResponse& resolved = *outcome.value;
      publish(activeHandoffToken_, std::optional<HandoffToken>(token), &NativeDuplicatesStore::activeHandoffTokenChanged);
      publish(handoffAcceptedCount_, resolved.acceptedCount, &NativeDuplicatesStore::handoffAcceptedCountChanged);
      publish(handoffExcludedSummary_, resolved.excludedSummary, &NativeDuplicatesStore::handoffExcludedSummaryChanged);
      // A missing revision or one below 1 carries no information and leaves the last known value
      // in place.
      if (resolved.dbRevision && *resolved.dbRevision >= 1) {
        publish(liveDBRevision_, *resolved.dbRevision, &NativeDuplicatesStore::liveDBRevisionChanged);
      }
      // Copied into the shape of an ordinary page so that publishFirstPage handles a scope and a
      // normal load in the same way.
      StrictDuplicatesResponse page;
      page.exactDuplicates = resolved.exactDuplicates;
      page.totalExactGroups = resolved.totalExactGroups;
      page.protectedFormatCount = resolved.protectedFormatCount;
      page.reclaimableMb = resolved.reclaimableMb;
      page.hasMore = resolved.hasMore;
      publishFirstPage(page);
      lastLoadedAt_ = clock_.now();
      prefetchAround(0);
    } else if (isCurrent(generation)) {
      showToast(QStringLiteral("加载流转重复集合失败：") + outcome.error);
    }
  }
  publish(isResolvingHandoff_, false, &NativeDuplicatesStore::isResolvingHandoffChanged);
  // When a newer load has taken over, isLoading_ belongs to it, and clearing the flag here would
  // end its loading state too early.
  if (isCurrent(generation)) publish(isLoading_, false, &NativeDuplicatesStore::isLoadingChanged);
}

// Drops the scope both in the store and in the coordinator. Without the reload the groups of the
// scope stay on screen until something else replaces them. The reload is started but not awaited,
// so this returns while it may still be running.
void NativeDuplicatesStore::clearHandoffScope(bool reloadIfNeeded) {
  publish(activeHandoffToken_, std::nullopt, &NativeDuplicatesStore::activeHandoffTokenChanged);
  publish(handoffAcceptedCount_, qint64(0), &NativeDuplicatesStore::handoffAcceptedCountChanged);
  publish(handoffExcludedSummary_, QString(), &NativeDuplicatesStore::handoffExcludedSummaryChanged);
  CrossModuleHandoffCoordinator::shared().clear(HandoffTarget::duplicates);
  if (reloadIfNeeded) load(true);
}

QCoro::Task<std::optional<CleanupPlanResponse>> NativeDuplicatesStore::prepareCleanupPlan(qint64 revision) {
  // A plan asked for under older filters, or while other work is running, is dropped without a
  // toast.
  if (revision != filterRevision_ || isLoading_ || isCleaning_ || isPreparingPlan_) co_return std::nullopt;
  const QUrl url = filteredURL(QStringLiteral("api/duplicates/cleanup-plan"), {});
  if (url.isEmpty()) co_return std::nullopt;
  QPointer<NativeDuplicatesStore> self(this);
  // The guard runs before isPreparingPlan_ is raised, so a refusal leaves no flag to take back.
  const bool allowed = co_await passesRevisionGuard(kPlanRefusal);
  if (!self || !allowed) co_return std::nullopt;
  publish(isPreparingPlan_, true, &NativeDuplicatesStore::isPreparingPlanChanged);
  const ServiceHttp::Timeout timeout = kPlanTimeout;
  HttpReply reply = co_await ServiceHttp::get(url, timeout);
  if (!self || revision != filterRevision_) co_return std::nullopt;
  auto outcome = co_await duplicates_reply::read<CleanupPlanResponse>(reply);
  if (!self || revision != filterRevision_) co_return std::nullopt;
  publish(isPreparingPlan_, false, &NativeDuplicatesStore::isPreparingPlanChanged);
  if (!outcome.value) showToast(QStringLiteral("生成清理计划失败：") + outcome.error);
  // After a failure the value is empty, so the caller gets nothing and the toast above has already
  // given the reason.
  co_return std::move(outcome.value);
}

// Checks the revision, sends the paths, works out how many really moved, then reloads the list and
// reports. A reply that moved nothing counts as a failure and leaves the groups and the last batch
// untouched.
QCoro::Task<> NativeDuplicatesStore::trashPaths(QStringList paths, qint64 revision, std::function<void()> onSuccess) {
  const QStringList files = distinctNonEmpty(paths);
  if (revision != filterRevision_ || files.isEmpty() || isCleaning_ || isLoading_) co_return;
  const QUrl url = filteredURL(QStringLiteral("api/duplicates/trash"), {});
  if (url.isEmpty()) co_return;
  QPointer<NativeDuplicatesStore> self(this);
  const bool allowed = co_await passesRevisionGuard(kTrashRefusal);
  if (!self || !allowed) co_return;

  publish(isCleaning_, true, &NativeDuplicatesStore::isCleaningChanged);
  // Each copy is read against its keeper before it moves.
  const ServiceHttp::Timeout timeout = ServiceHttp::forFiles(kTrashTimeout, files.size(), std::chrono::seconds(1));
  HttpReply reply = co_await ServiceHttp::postJson(url, trashBody(files), timeout);
  if (!self) co_return;
  auto outcome = co_await duplicates_reply::read<TrashActionResponse>(reply);
  if (!self) co_return;
  if (!outcome.value) {
    showToast(kTrashFailed + outcome.error);
    publish(isCleaning_, false, &NativeDuplicatesStore::isCleaningChanged);
    co_return;
  }
  const TrashActionResponse& moved = *outcome.value;
  // The list of moved files is preferred to the plain count, which is used when the reply has no
  // list.
  const qint64 trashed = moved.trashedFiles ? static_cast<qint64>(moved.trashedFiles->size()) : moved.trashedCount;
  const qint64 listedFailures = moved.failedFiles ? static_cast<qint64>(moved.failedFiles->size()) : 0;
  // Takes the larger of two views, since the reply may not list each file that stayed. With 5
  // paths sent, 3 moved and 1 failure listed, this is max(2, 1) = 2.
  const qint64 failures = std::max(static_cast<qint64>(files.size()) - trashed, listedFailures);
  if (trashed < 1) {
    QString reason = QStringLiteral("文件未移走");
    if (moved.failedFiles && !moved.failedFiles->empty() && moved.failedFiles->front().error) {
      reason = *moved.failedFiles->front().error;
    }
    showToast(kTrashFailed + reason);
    publish(isCleaning_, false, &NativeDuplicatesStore::isCleaningChanged);
    co_return;
  }
  std::optional<QString> batch = moved.batchId;
  // An empty id cannot be undone, so it is stored as none. Publishing even a missing id replaces
  // the previous batch, so that an undo cannot bring back an older move in place of this one.
  if (batch && batch->isEmpty()) batch.reset();
  publish(lastTrashBatchID_, batch, &NativeDuplicatesStore::lastTrashBatchIDChanged);
  // The move made the loaded groups out of date, so the time of the last load no longer vouches
  // for them.
  lastLoadedAt_.reset();
  QString message = QStringLiteral("已移入回收站 %1 个重复副本").arg(trashed);
  // Runs once files have moved but before the reload, so the callback still sees the old groups.
  if (onSuccess) onSuccess();

  // Copies the token, because the reload publishes activeHandoffToken_ anew while the value is
  // still in use.
  if (const std::optional<HandoffToken> token = activeHandoffToken_) {
    // loadHandoffScope returns at once while isCleaning_ is set, so the flag has to fall before
    // the call or the scope would keep showing the moved files.
    publish(isCleaning_, false, &NativeDuplicatesStore::isCleaningChanged);
    co_await loadHandoffScope(*token);
  } else {
    co_await load(true);
  }
  if (!self) co_return;
  if (failures > 0) message += QStringLiteral("，%1 个清理失败").arg(failures);
  showToast(message, ToastTone::done);
  publish(isCleaning_, false, &NativeDuplicatesStore::isCleaningChanged);
}

// Sends the last batch id back to the service and reads from the reply how much came back. The id
// is kept whenever files are listed as stuck.
QCoro::Task<> NativeDuplicatesStore::undoLastTrash(std::function<void()> onSuccess) {
  if (isCleaning_ || !lastTrashBatchID_ || lastTrashBatchID_->isEmpty()) co_return;
  QPointer<NativeDuplicatesStore> self(this);
  publish(isCleaning_, true, &NativeDuplicatesStore::isCleaningChanged);
  const ServiceHttp::Timeout timeout = kTrashTimeout;
  const HttpReply reply = co_await ServiceHttp::postJson(ServiceHttp::endpoint(baseUrl_, QStringLiteral("api/trash/restore")),
                                                         restoreBody(*lastTrashBatchID_), timeout);
  if (!self) co_return;
  if (!duplicates_reply::succeeded(reply)) {
    // An HTTP reply gives the service's own detail, or a general description without one; when no
    // HTTP reply came, the transport's error text is shown.
    showToast(kUndoFailed + (reply.isHttp() ? reply.detail().value_or(duplicates_reply::failureOf(reply)) : reply.errorText));
    publish(isCleaning_, false, &NativeDuplicatesStore::isCleaningChanged);
    co_return;
  }
  // A batch whose files could not come back (the Trash was emptied, the place is taken) is
  // no success: the reply says how many came back, and the batch stays for another try.
  const std::optional<TrashRestoreResponse> restored = json::decode<TrashRestoreResponse>(reply.body);
  // -1 stands for a reply without a count. It must differ from 0, which means that nothing came
  // back and is treated as a failure below.
  const qint64 back = restored && restored->restoredCount ? *restored->restoredCount : -1;
  const qint64 stuck = restored && restored->failedFiles ? static_cast<qint64>(restored->failedFiles->size()) : 0;
  if (back == 0) {
    QString reason = QStringLiteral("回收站中已没有可恢复的文件");
    if (stuck > 0 && restored->failedFiles->front().error) reason = *restored->failedFiles->front().error;
    // Nothing restored and nothing stuck means the batch has no files left to try, so undo is
    // withdrawn. With stuck files it stays on offer.
    if (stuck == 0) publish(lastTrashBatchID_, std::nullopt, &NativeDuplicatesStore::lastTrashBatchIDChanged);
    showToast(kUndoFailed + reason, ToastTone::failed);
    publish(isCleaning_, false, &NativeDuplicatesStore::isCleaningChanged);
    co_return;
  }
  if (stuck == 0) publish(lastTrashBatchID_, std::nullopt, &NativeDuplicatesStore::lastTrashBatchIDChanged);
  lastLoadedAt_.reset();
  showToast(stuck > 0 ? QStringLiteral("已从回收站恢复 %1 个文件，%2 个未能恢复").arg(back).arg(stuck)
                      : QStringLiteral("已从回收站恢复刚删除的照片"),
            ToastTone::done);
  if (onSuccess) onSuccess();
  co_await load(true);
  if (!self) co_return;
  publish(isCleaning_, false, &NativeDuplicatesStore::isCleaningChanged);
}

void NativeDuplicatesStore::revealInFileManager(const QString& path) {
  // Checked first so that a file on a disconnected drive gets its own message.
  if (QFileInfo::exists(path)) {
    FileManager::reveal({path}, this, [this](const QString& failure) { showToast(failure); });
  } else {
    showToast(QStringLiteral("原文件当前离线，无法在文件管理器中定位"));
  }
}
