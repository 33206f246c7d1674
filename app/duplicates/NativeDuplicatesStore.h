#pragma once

#include "CleanupPlanResponse.h"
#include "DuplicateExactGroup.h"
#include "DuplicateStoragePolicy.h"
#include "StrictDuplicatesResponse.h"

#include "core/Clock.h"
#include "core/Handoff.h"
#include "core/ServiceHttp.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <type_traits>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

// The state of the duplicates workspace: the byte-identical groups under the current filters,
// paged 60 at a time, with the newest offline copy shown at a cold start while the live answer
// is checked; the hand-off scope, the cleanup plan, moves to the Trash behind the revision
// guard and the undo of the last move, each reported by a toast. Main thread only. A reply
// that comes after a newer load (or a filter change) began is dropped.
class NativeDuplicatesStore : public QObject {
  Q_OBJECT
  Q_PROPERTY(std::vector<DuplicateExactGroup> groups READ groups NOTIFY groupsChanged)
  Q_PROPERTY(qint64 totalGroups READ totalGroups NOTIFY totalGroupsChanged)
  Q_PROPERTY(qint64 protectedFormatCount READ protectedFormatCount NOTIFY protectedFormatCountChanged)
  Q_PROPERTY(double reclaimableMB READ reclaimableMB NOTIFY reclaimableMBChanged)
  Q_PROPERTY(bool hasMore READ hasMore NOTIFY hasMoreChanged)
  Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
  Q_PROPERTY(bool isLoadingMore READ isLoadingMore NOTIFY isLoadingMoreChanged)
  Q_PROPERTY(bool isCleaning READ isCleaning NOTIFY isCleaningChanged)
  Q_PROPERTY(bool isPreparingPlan READ isPreparingPlan NOTIFY isPreparingPlanChanged)
  Q_PROPERTY(std::optional<QString> errorMessage READ errorMessage NOTIFY errorMessageChanged)
  Q_PROPERTY(bool photographyOnly READ photographyOnly NOTIFY photographyOnlyChanged)
  Q_PROPERTY(DuplicateStoragePolicy storagePolicy READ storagePolicy NOTIFY storagePolicyChanged)
  Q_PROPERTY(std::optional<QString> toastMessage READ toastMessage NOTIFY toastMessageChanged)
  Q_PROPERTY(ToastTone toastTone READ toastTone NOTIFY toastMessageChanged)
  Q_PROPERTY(std::optional<QString> lastTrashBatchID READ lastTrashBatchID NOTIFY lastTrashBatchIDChanged)
  Q_PROPERTY(std::optional<qint64> cachedRevision READ cachedRevision NOTIFY cachedRevisionChanged)
  Q_PROPERTY(qint64 liveDBRevision READ liveDBRevision NOTIFY liveDBRevisionChanged)
  Q_PROPERTY(bool isValidatingCache READ isValidatingCache NOTIFY isValidatingCacheChanged)
  Q_PROPERTY(std::optional<HandoffToken> activeHandoffToken READ activeHandoffToken NOTIFY activeHandoffTokenChanged)
  Q_PROPERTY(qint64 handoffAcceptedCount READ handoffAcceptedCount NOTIFY handoffAcceptedCountChanged)
  Q_PROPERTY(QString handoffExcludedSummary READ handoffExcludedSummary NOTIFY handoffExcludedSummaryChanged)
  Q_PROPERTY(bool isResolvingHandoff READ isResolvingHandoff NOTIFY isResolvingHandoffChanged)

 public:
  // What a toast reports: a step that was done, one that failed, or a notice (a refusal, or
  // nothing to do). The toast's symbol says which.
  enum class ToastTone { done, failed, notice };
  Q_ENUM(ToastTone)

  static inline const QString kCacheModule = QStringLiteral("duplicates");
  static constexpr qint64 kPageLimit = 60;
  static constexpr int kThumbnailSize = 420;
  static constexpr int kPreviewSize = 1800;
  static constexpr std::chrono::seconds kRevisitAfter{90};
  static constexpr std::chrono::seconds kToastLifetime{5};

  explicit NativeDuplicatesStore(QUrl baseUrl = ServiceHttp::defaultBaseUrl(), Clock& clock = Clock::system(),
                                 QObject* parent = nullptr);

  // Published state.
  const std::vector<DuplicateExactGroup>& groups() const { return groups_; }
  qint64 totalGroups() const { return totalGroups_; }
  qint64 protectedFormatCount() const { return protectedFormatCount_; }
  double reclaimableMB() const { return reclaimableMB_; }
  bool hasMore() const { return hasMore_; }
  bool isLoading() const { return isLoading_; }
  bool isLoadingMore() const { return isLoadingMore_; }
  bool isCleaning() const { return isCleaning_; }
  bool isPreparingPlan() const { return isPreparingPlan_; }
  const std::optional<QString>& errorMessage() const { return errorMessage_; }
  bool photographyOnly() const { return photographyOnly_; }
  const DuplicateStoragePolicy& storagePolicy() const { return storagePolicy_; }
  const std::optional<QString>& toastMessage() const { return toastMessage_; }
  ToastTone toastTone() const { return toastTone_; }
  const std::optional<QString>& lastTrashBatchID() const { return lastTrashBatchID_; }
  const std::optional<qint64>& cachedRevision() const { return cachedRevision_; }
  qint64 liveDBRevision() const { return liveDBRevision_; }
  bool isValidatingCache() const { return isValidatingCache_; }
  const std::optional<HandoffToken>& activeHandoffToken() const { return activeHandoffToken_; }
  qint64 handoffAcceptedCount() const { return handoffAcceptedCount_; }
  const QString& handoffExcludedSummary() const { return handoffExcludedSummary_; }
  bool isResolvingHandoff() const { return isResolvingHandoff_; }

  // Plain state.
  const QUrl& baseURL() const { return baseUrl_; }
  // Raised by every change of filters; an action armed under an older value is dropped.
  qint64 filterRevision() const { return filterRevision_; }
  const std::optional<Clock::TimePoint>& lastLoadedAt() const { return lastLoadedAt_; }
  quint64 loadGeneration() const { return loadGeneration_; }
  qint64 offset() const { return offset_; }

  // A cached copy is on screen and the live revision is known to differ.
  bool isShowingStaleCache() const;
  // Why a one-click cleanup would move nothing (every copy left is kept or a backup), or an
  // empty text while it has copies to move.
  QString nothingToCleanReason() const;
  // "s_<local|all>_prot_<1|0>_photo_<1|0>": the offline-cache slot of the filters.
  QString cacheFilterKey() const;

  // Loading and paging.
  // The first page: at a cold start (not forced, nothing loaded or shown) the newest cached
  // copy first. Ends any hand-off scope.
  QCoro::Task<> load(bool force);
  // On a visit: applies the filter; loads unless a hand-off scope is active or the last live
  // load is younger than 90 s.
  void loadIfNeeded(bool photographyOnly);
  // Once the service is ready: a first load when nothing was loaded and none runs.
  void prewarmIfNeeded(bool photographyOnly);
  void setPhotographyOnly(bool on);
  void setStoragePolicy(const DuplicateStoragePolicy& policy);
  // The index changed while another workspace is shown: the next visit loads again.
  void invalidateForIndexChange();
  void invalidateResults();
  // The next page, appended without repeating a group on screen.
  QCoro::Task<> loadMore();
  // The thumbnail address of a file (size 420 for tiles, 1800 for the preview).
  QUrl thumbnailURL(const QString& path, int size = kThumbnailSize) const;
  static QUrl makeThumbnailURL(const QUrl& baseUrl, const QString& path, int size = kThumbnailSize);
  // Warms the thumbnails of the eight groups from index on.
  void prefetchAround(qint64 index);
  // What prefetchAround hands to the loader: per group the kept copy, three backups and four
  // redundant copies.
  QList<QUrl> prefetchURLs(qint64 index) const;

  // Hand-off scope, cleanup and undo.
  QCoro::Task<> loadHandoffScope(HandoffToken token);
  void clearHandoffScope(bool reloadIfNeeded);
  // The plan of a one-click cleanup, or nothing (a refusal or failure shows as a toast).
  QCoro::Task<std::optional<CleanupPlanResponse>> prepareCleanupPlan(qint64 revision);
  // Moves the paths to the Trash for the filters of `revision`, then reloads.
  QCoro::Task<> trashPaths(QStringList paths, qint64 revision, std::function<void()> onSuccess = {});
  QCoro::Task<> undoLastTrash(std::function<void()> onSuccess = {});
  void revealInFileManager(const QString& path);
  void showToast(const QString& text, ToastTone tone = ToastTone::failed);
  void showNotice(const QString& text) { showToast(text, ToastTone::notice); }

 signals:
  void groupsChanged();
  void totalGroupsChanged();
  void protectedFormatCountChanged();
  void reclaimableMBChanged();
  void hasMoreChanged();
  void isLoadingChanged();
  void isLoadingMoreChanged();
  void isCleaningChanged();
  void isPreparingPlanChanged();
  void errorMessageChanged();
  void photographyOnlyChanged();
  void storagePolicyChanged();
  void toastMessageChanged();
  void lastTrashBatchIDChanged();
  void cachedRevisionChanged();
  void liveDBRevisionChanged();
  void isValidatingCacheChanged();
  void activeHandoffTokenChanged();
  void handoffAcceptedCountChanged();
  void handoffExcludedSummaryChanged();
  void isResolvingHandoffChanged();

 private:
  struct Page {
    std::optional<StrictDuplicatesResponse> response;
    QByteArray body;
    QString error;  // the failure's description when there is no response
  };

  template <class T>
  void publish(T& field, std::type_identity_t<T> value, void (NativeDuplicatesStore::*signal)()) {
    field = std::move(value);
    emit(this->*signal)();
  }

  bool isCurrent(quint64 generation) const { return generation == loadGeneration_; }
  QUrl filteredURL(const QString& path, const ServiceHttp::Query& extra) const;
  QCoro::Task<Page> fetchPageWithData(qint64 offset);
  // Publishes a first page (live or cached) with its totals.
  void publishFirstPage(const StrictDuplicatesResponse& page);
  void clearResults();
  // The offline-cache and service stages of the revision guard; false (with the refusal
  // toast) when the action must not go on.
  QCoro::Task<bool> passesRevisionGuard(QString refusal);
  QCoro::Task<> hideToastLater(quint64 toastId);

  QUrl baseUrl_;
  Clock& clock_;

  std::vector<DuplicateExactGroup> groups_;
  qint64 totalGroups_ = 0;
  qint64 protectedFormatCount_ = 0;
  double reclaimableMB_ = 0;
  bool hasMore_ = false;
  bool isLoading_ = false;
  bool isLoadingMore_ = false;
  bool isCleaning_ = false;
  bool isPreparingPlan_ = false;
  std::optional<QString> errorMessage_;
  bool photographyOnly_ = false;
  DuplicateStoragePolicy storagePolicy_;
  std::optional<QString> toastMessage_;
  ToastTone toastTone_ = ToastTone::done;
  std::optional<QString> lastTrashBatchID_;
  std::optional<qint64> cachedRevision_;
  qint64 liveDBRevision_ = 0;
  bool isValidatingCache_ = false;
  std::optional<HandoffToken> activeHandoffToken_;
  qint64 handoffAcceptedCount_ = 0;
  QString handoffExcludedSummary_;
  bool isResolvingHandoff_ = false;

  qint64 filterRevision_ = 0;
  std::optional<Clock::TimePoint> lastLoadedAt_;
  quint64 loadGeneration_ = 0;
  qint64 offset_ = 0;
  quint64 toastId_ = 0;
};
