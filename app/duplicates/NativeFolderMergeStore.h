#pragma once

#include "DuplicateStoragePolicy.h"
#include "FolderBackupPair.h"
#include "FolderMergePlan.h"

#include "core/Clock.h"
#include "core/ServiceHttp.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

#include <qcoro/qcorotask.h>

// The folder-merge mode of the duplicates workspace: pairs of backup folders, the merge plan
// of one pair in the direction the user picks, and the merge job, followed until it ends.
// Main thread only. Pair replies carry the load revision and plan replies the policy
// revision; a reply that comes after a newer load or a policy change is dropped.
class NativeFolderMergeStore : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool isLoading READ isLoading NOTIFY changed)
  Q_PROPERTY(bool isPlanning READ isPlanning NOTIFY changed)
  Q_PROPERTY(bool isStarting READ isStarting NOTIFY changed)
  Q_PROPERTY(bool isExecuting READ isExecuting NOTIFY changed)
  Q_PROPERTY(bool trashSourceAfter READ trashSourceAfter WRITE setTrashSourceAfter NOTIFY changed)
  Q_PROPERTY(qint64 totalPairs READ totalPairs NOTIFY changed)

 public:
  static inline const QString kTrashSourceKey = QStringLiteral("OrvaneFolderMergeTrashSource.v1");
  static constexpr qint64 kPairLimit = 16;
  static constexpr qint64 kMinShared = 3;
  static constexpr int kSampleSize = 220;
  static constexpr std::chrono::milliseconds kPollInterval{450};
  static constexpr std::chrono::milliseconds kRetryPause{1500};
  // A job the service no longer knows, or this many failed reads in a row, ends the polling
  // with a local error, so the sheet is never held open by a service that went away.
  static constexpr int kMaxFailedPolls = 30;
  static inline const QString kRetryNotice = QStringLiteral("暂时无法读取合并进度，正在重试。");

  explicit NativeFolderMergeStore(QUrl baseUrl = ServiceHttp::defaultBaseUrl(),
                                  DuplicateStoragePolicy policy = DuplicateStoragePolicy(),
                                  Clock& clock = Clock::system(), QObject* parent = nullptr);

  // Published state (one `changed` signal).
  const std::vector<FolderBackupPair>& pairs() const { return pairs_; }
  qint64 totalPairs() const { return totalPairs_; }
  bool isLoading() const { return isLoading_; }
  const std::optional<QString>& errorMessage() const { return errorMessage_; }
  const DuplicateStoragePolicy& storagePolicy() const { return storagePolicy_; }
  const std::optional<FolderMergePlan>& activePlan() const { return activePlan_; }
  bool isPlanning() const { return isPlanning_; }
  const std::optional<QString>& planError() const { return planError_; }
  bool trashSourceAfter() const { return trashSourceAfter_; }
  bool isStarting() const { return isStarting_; }
  const std::optional<FolderMergeJobStatus>& activeJob() const { return activeJob_; }
  const std::optional<QString>& statusToast() const { return statusToast_; }
  // The start request runs, or the job is "starting" or "running".
  bool isExecuting() const;

  const QUrl& baseURL() const { return baseUrl_; }
  bool hasLoadedOnce() const { return hasLoadedOnce_; }
  const std::optional<DuplicateStoragePolicy>& plannedPolicy() const { return plannedPolicy_; }

  // Remembered at once, also when the value does not change.
  void setTrashSourceAfter(bool on);
  // Refused while a merge executes; otherwise resets the store. The caller loads.
  void setStoragePolicy(const DuplicateStoragePolicy& policy);
  void loadIfNeeded();
  QCoro::Task<> load(bool force);
  // Only for the two folders of a loaded pair.
  QCoro::Task<> buildPlan(QString targetFolder, QString sourceFolder);
  // `onComplete` runs once, after the pairs were reloaded, when the job ends "done".
  QCoro::Task<> startMerge(std::function<void()> onComplete = {});
  void dismissPlan();
  // The sheet went away: the plan alone is dropped.
  void clearActivePlan();
  void revealInFileManager(const QString& path);

  // "合并完成（复制 N 张），但…", "智能合并完成（补齐 N 张），…" or "智能合并完成，安全补齐 N 张独有照片".
  static QString completionMessage(const FolderMergeJobStatus& status);

 signals:
  void changed();
  // A folder could not be shown; the sentence says why.
  void revealFailed(const QString& failure);

 private:
  template <class T>
  void publish(T& field, std::type_identity_t<T> value) {
    field = std::move(value);
    emit changed();
  }
  QCoro::Task<> pollStatus(QString jobId, std::function<void()> onComplete, std::shared_ptr<bool> cancelled);
  void cancelPolling();

  QUrl baseUrl_;
  Clock& clock_;

  std::vector<FolderBackupPair> pairs_;
  qint64 totalPairs_ = 0;
  bool isLoading_ = false;
  std::optional<QString> errorMessage_;
  DuplicateStoragePolicy storagePolicy_;
  std::optional<FolderMergePlan> activePlan_;
  bool isPlanning_ = false;
  std::optional<QString> planError_;
  bool trashSourceAfter_ = false;
  bool isStarting_ = false;
  std::optional<FolderMergeJobStatus> activeJob_;
  std::optional<QString> statusToast_;

  bool hasLoadedOnce_ = false;
  std::shared_ptr<bool> pollCancelled_;
  qint64 policyRevision_ = 0;
  qint64 loadRevision_ = 0;
  std::optional<DuplicateStoragePolicy> plannedPolicy_;
};
