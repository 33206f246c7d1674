// The store's scopes besides the library (hand-off, folder), the Trash move and its undo,
// messages and revealing a file.
#include "NativeBurstsStore.h"

#include "core/CrossModuleHandoffCoordinator.h"
#include "core/Json.h"
#include "core/NativeColdCache.h"
#include "platform/FileManager.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>

using namespace std::chrono_literals;

namespace {

constexpr ServiceHttp::Timeout kHandoffTimeout = 30s;
constexpr ServiceHttp::Timeout kLongTimeout = 60s;

// The service's own words for a refusal ({"detail": …}), else the HTTP error's.
QString statusError(const HttpReply& reply) {
  return reply.detail().value_or(QStringLiteral("本地服务返回了无效的响应（%1）").arg(reply.status));
}

// A typed answer of a call that must succeed with 2xx; the error text otherwise.
template <class T>
std::optional<T> decodeStrict(const HttpReply& reply, QString& error) {
  if (!reply.isHttp()) {
    error = reply.errorText.isEmpty() ? QStringLiteral("无法连接本地服务") : reply.errorText;
    return std::nullopt;
  }
  // The body of a refusal is not decoded as T; with a 404, for instance, its detail becomes the
  // error text.
  if (reply.status < 200 || reply.status > 299) {
    error = statusError(reply);
    return std::nullopt;
  }
  return json::decode<T>(reply.body, json::Keys::Wire, &error);
}

QString firstError(const std::optional<std::vector<BurstFailedFile>>& failures, const QString& fallback) {
  // Only the first failure is consulted; a missing or empty reason there gives the fallback.
  if (failures && !failures->empty() && failures->front().error && !failures->front().error->isEmpty()) {
    return *failures->front().error;
  }
  return fallback;
}

}  // namespace

QCoro::Task<> NativeBurstsStore::loadHandoffScope(HandoffToken token) {
  // Only a clean-up blocks a hand-off. A running load is overtaken instead: beginScope makes its
  // later answer out of date.
  if (isCleaning_) co_return;
  const quint64 scope = beginScope();
  QPointer<NativeBurstsStore> self(this);
  const QStringList paths = CrossModuleHandoffCoordinator::shared().paths(token.id);
  if (paths.isEmpty()) {
    activeFolderPath_.reset();
    cachedRevision_.reset();
    isValidatingCache_ = false;
    // The token is set even without paths, so loadIfNeeded does not replace this empty result with
    // the whole library.
    activeHandoffToken_ = token;
    handoffAcceptedCount_ = 0;
    handoffExcludedSummary_ = QStringLiteral("流转会话引用已失效或为空，未回退加载整库");
    // A load overtaken above returns without clearing the flag, so it must be cleared here.
    isLoading_ = false;
    applyGroups({});
    hasLoadedOnce_ = true;
    emit stateChanged();
    co_return;
  }
  // Keeps loadIfNeeded away while the request is out, before activeHandoffToken_ has been set.
  isResolvingHandoff_ = true;
  isLoading_ = true;
  errorMessage_.reset();
  activeFolderPath_.reset();
  cachedRevision_.reset();
  isValidatingCache_ = false;
  emit stateChanged();

  QJsonObject body;
  body.insert(QStringLiteral("target"), QStringLiteral("bursts"));
  body.insert(QStringLiteral("source"), HandoffSources::rawValue(token.source));
  body.insert(QStringLiteral("paths"), QJsonArray::fromStringList(paths));
  const HttpReply reply = co_await ServiceHttp::postJson(ServiceHttp::endpoint(baseUrl_, QStringLiteral("api/handoff/resolve")),
                                                         body, kHandoffTimeout, kHandoffTimeout);
  if (!self || !isCurrent(scope)) co_return;
  QString error;
  if (const auto answer = decodeStrict<BurstHandoffResolveResponse>(reply, error)) {
    // The token, the counts and the groups change together, and only once an answer has been
    // decoded.
    activeHandoffToken_ = token;
    handoffAcceptedCount_ = answer->acceptedCount;
    handoffExcludedSummary_ = answer->excludedSummary;
    // A missing or zero revision leaves the last known one in place.
    if (answer->dbRevision && *answer->dbRevision > 0) liveDBRevision_ = *answer->dbRevision;
    applyGroups(answer->burstGroups);
    hasLoadedOnce_ = true;
  } else {
    showToast(QStringLiteral("加载流转连拍失败：") + error);
  }
  isResolvingHandoff_ = false;
  isLoading_ = false;
  emit stateChanged();
}

void NativeBurstsStore::clearHandoffScope(bool reloadIfNeeded) {
  activeHandoffToken_.reset();
  handoffAcceptedCount_ = 0;
  handoffExcludedSummary_.clear();
  CrossModuleHandoffCoordinator::shared().clear(HandoffTarget::bursts);
  emit stateChanged();
  if (!reloadIfNeeded) return;
  QPointer<NativeBurstsStore> self(this);
  // Queued, so the caller finishes before the load begins; the QPointer covers a store destroyed
  // in between. The load is forced and therefore skips the stored copy.
  QMetaObject::invokeMethod(this, [self] {
    if (self) self->loadLibraryBursts(true);
  }, Qt::QueuedConnection);
}

// The path is taken by value because undoLastTrash passes the store's own activeFolderPath_, and
// the coroutine needs it beyond the call.
QCoro::Task<> NativeBurstsStore::analyzeFolder(QString folderPath) {
  if (isLoading_ || isCleaning_) co_return;
  const quint64 scope = beginScope();
  QPointer<NativeBurstsStore> self(this);
  isLoading_ = true;
  errorMessage_.reset();
  // Set before the request and left set on failure, so the error belongs to the folder the user
  // chose.
  activeFolderPath_ = folderPath;
  emit stateChanged();

  QJsonObject body;
  body.insert(QStringLiteral("folder_path"), folderPath);
  const HttpReply reply = co_await ServiceHttp::postJson(
      ServiceHttp::endpoint(baseUrl_, QStringLiteral("api/bursts/from_folder")), body, kLongTimeout, kLongTimeout);
  if (!self || !isCurrent(scope)) co_return;
  QString error;
  std::optional<BurstsAPIResponse> answer;
  if (!reply.isHttp()) {
    error = reply.errorText.isEmpty() ? QStringLiteral("无法连接本地服务") : reply.errorText;
  } else if (!(answer = json::decode<BurstsAPIResponse>(reply.body, json::Keys::Wire, &error)) &&
             (reply.status < 200 || reply.status > 299)) {
    // A refusal ("无法读取这个文件夹。") reads better than the decoder's words on its body.
    error = statusError(reply);
  }
  if (answer) {
    applyGroups(answer->burstGroups);
    hasLoadedOnce_ = true;
    showToast(QStringLiteral("已分析文件夹，找到 ") + QString::number(groups_.size()) + QStringLiteral(" 组连拍"));
  } else {
    errorMessage_ = QStringLiteral("分析文件夹失败：") + error;
  }
  isLoading_ = false;
  emit stateChanged();
}

// The group is a copy of what the user confirmed, so it stays unchanged while the list is
// reloaded.
QCoro::Task<> NativeBurstsStore::trashUnselected(BurstSequenceGroup group, Callback onSuccess) {
  if (isLoading_ || isCleaning_) co_return;
  // The whole group is compared, not just its id: if a reload has added a frame since the
  // confirmation, the move is refused.
  if (!this->group(group.id) || *this->group(group.id) != group) {
    showToast(QStringLiteral("连拍组已变化，请重新确认"));
    co_return;
  }
  if (isShowingStaleCache() || isValidatingCache_) {
    showToast(QStringLiteral("正在展示离线缓存或尚未完成修订核对，请先点击刷新"));
    co_return;
  }
  QPointer<NativeBurstsStore> self(this);
  // cachedRevision_ is set only for a list from the cold cache, so this check serves a cached list
  // left on screen after a failed refresh.
  if (cachedRevision_ && *cachedRevision_ >= 1) {
    const auto verdict = co_await NativeColdCache::verifyRevisionGuard(baseUrl_, *cachedRevision_);
    if (!self) co_return;
    if (!verdict.ok) {
      // Storing the service's current revision lets isShowingStaleCache report a difference from
      // the cached one.
      liveDBRevision_ = verdict.current;
      emit stateChanged();
      showToast(QStringLiteral("图库刚刚发生变化，已暂停清理并提示刷新核对"));
      co_return;
    }
    // Another load or clean-up may have started during the check, so the flags are tested again.
    if (isLoading_ || isCleaning_) co_return;
  }
  // Read after the guard, so picks changed during the wait count. An empty kept set sends the
  // whole group to the Trash.
  const QSet<QString> kept = keptPaths(group);
  QStringList paths;
  for (const auto& f : group.frames) {
    if (!kept.contains(f.filePath)) paths << f.filePath;
  }
  // With every frame kept there is nothing to send, and isCleaning_ has not been raised yet.
  if (paths.isEmpty()) co_return;

  isCleaning_ = true;
  emit stateChanged();
  QJsonObject body;
  body.insert(QStringLiteral("file_paths"), QJsonArray::fromStringList(paths));
  const HttpReply reply = co_await ServiceHttp::postJson(
      ServiceHttp::endpoint(baseUrl_, QStringLiteral("api/macos/trash")), body, kLongTimeout, kLongTimeout);
  if (!self) co_return;
  QString error;
  const auto answer = decodeStrict<BurstTrashResponse>(reply, error);
  const qint64 requested = paths.size();
  if (!answer) {
    showToast(QStringLiteral("移入回收站失败：") + error);
  } else {
    // The list of moved files, when present, takes precedence over the reported count.
    const qint64 trashed = answer->trashedFiles ? answer->trashedFiles->size() : answer->trashedCount;
    if (trashed < 1) {
      showToast(QStringLiteral("移入回收站失败：") + firstError(answer->failedFiles, QStringLiteral("文件未移走")));
    } else {
      // Replaces the earlier batch even when no id came back, so undo never reaches past the
      // latest move.
      lastTrashBatchID_ = answer->batchId && !answer->batchId->isEmpty() ? answer->batchId : std::nullopt;
      // Takes the larger of the reported failures and the shortfall: with 5 requested, 3 moved and
      // 1 failure listed, max(1, 2) gives 2.
      const qint64 failed =
          std::max<qint64>(answer->failedFiles ? qint64(answer->failedFiles->size()) : 0, requested - trashed);
      // Found again by id: the list may have changed while the request was out.
      auto it = std::find_if(groups_.begin(), groups_.end(), [&](const auto& g) { return g.id == group.id; });
      if (failed > 0) {
        // Without the names of the moved files it is unknown which frames left, so the list stays
        // as it is.
        if (answer->trashedFiles && it != groups_.end()) {
          const QSet<QString> gone(answer->trashedFiles->begin(), answer->trashedFiles->end());
          std::vector<BurstSequenceGroup> groups = groups_;
          auto& target = groups[std::size_t(it - groups_.begin())];
          // Only the frames are thinned out; the group's id stays, so its kept set is still found.
          std::erase_if(target.frames, [&](const BurstFrameItem& f) { return gone.contains(f.filePath); });
          assignGroups(std::move(groups));
          emit groupsChanged();
        }
        showToast(QStringLiteral("已移入回收站 %1 张，%2 张未移走").arg(trashed).arg(failed));
      } else {
        if (it != groups_.end()) {
          std::vector<BurstSequenceGroup> groups = groups_;
          // When everything requested has moved, the group leaves the list together with the
          // frames that were kept.
          groups.erase(groups.begin() + (it - groups_.begin()));
          assignGroups(std::move(groups));
          keptPathsByGroup_.remove(group.id);
          emit groupsChanged();
          emit keptPathsChanged();
        }
        // Sending 4 of 5 frames reports the rest as moved; sending 5 of 5 reports the whole group.
        showToast(requested < qint64(group.frames.size())
                      ? QStringLiteral("其余 %1 张已移入回收站").arg(trashed)
                      : QStringLiteral("整组 %1 张已移入回收站").arg(trashed));
      }
      // Also runs after a partial move, and while isCleaning_ is still true, so a load started
      // directly from it is refused.
      if (onSuccess) onSuccess();
    }
  }
  isCleaning_ = false;
  emit stateChanged();
}

QCoro::Task<> NativeBurstsStore::undoLastTrash(Callback onSuccess) {
  if (isLoading_ || isCleaning_ || !lastTrashBatchID_) co_return;
  QPointer<NativeBurstsStore> self(this);
  isCleaning_ = true;
  emit stateChanged();
  QJsonObject body;
  body.insert(QStringLiteral("batch_id"), *lastTrashBatchID_);
  const HttpReply reply = co_await ServiceHttp::postJson(
      ServiceHttp::endpoint(baseUrl_, QStringLiteral("api/trash/restore")), body, kLongTimeout, kLongTimeout);
  if (!self) co_return;
  QString error;
  const auto answer = decodeStrict<BurstRestoreResponse>(reply, error);
  if (!answer) {
    showToast(QStringLiteral("撤销恢复失败：") + error);
  } else if (answer->restoredCount < 1) {
    showToast(QStringLiteral("撤销恢复失败：") + firstError(answer->failedFiles, QStringLiteral("没有可恢复的照片")));
  } else {
    // After a partial restore the batch id stays, so the undo can be tried again.
    if (answer->failedFiles.empty()) lastTrashBatchID_.reset();
    QString message = QStringLiteral("已恢复 %1 张连拍照片").arg(answer->restoredCount);
    if (!answer->failedFiles.empty()) message += QStringLiteral("，%1 张未恢复").arg(answer->failedFiles.size());
    showToast(message);
    if (onSuccess) onSuccess();
    // Must be cleared before the reload, because both loads below return at once while isCleaning_
    // is set.
    isCleaning_ = false;
    emit stateChanged();
    if (activeFolderPath_) {
      co_await analyzeFolder(*activeFolderPath_);
    } else {
      co_await loadLibraryBursts(false);
    }
    // The store may have been destroyed during the reload, so this is checked before the members
    // are touched again.
    if (!self) co_return;
  }
  isCleaning_ = false;
  emit stateChanged();
}

void NativeBurstsStore::showToast(const QString& message) {
  // Each toast takes a new number, and a timer clears only its own. With toasts at 0 s and 3 s,
  // the timer at 5 s does nothing and the second message goes at 8 s.
  const quint64 generation = ++toastGeneration_;
  toastMessage_ = message;
  emit toastChanged();
  QPointer<NativeBurstsStore> self(this);
  // The lambda captures nothing and takes parameters, which live in the coroutine frame; captures
  // would be lost with the temporary lambda at the first suspension.
  [](QPointer<NativeBurstsStore> self, Clock& clock, quint64 generation) -> QCoro::Task<> {
    co_await clock.sleep(kToastLifetime);
    if (!self || self->toastGeneration_ != generation) co_return;
    self->toastMessage_.reset();
    emit self->toastChanged();
  }(self, clock_, generation);
}

void NativeBurstsStore::revealInFileManager(const QString& path) {
  // Checked first, so neither a replaced revealer nor the file manager is asked for a missing
  // file.
  if (!QFileInfo::exists(path)) {
    showToast(QStringLiteral("原文件当前离线"));
    return;
  }
  if (revealer) {
    revealer(path);
  } else {
    FileManager::reveal({path}, this, [this](const QString& failure) { showToast(failure); });
  }
}
