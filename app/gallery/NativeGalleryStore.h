#pragma once

#include "GalleryAISceneRun.h"
#include "GalleryChip.h"
#include "GalleryError.h"
#include "GalleryFacetsFull.h"
#include "GalleryFeedback.h"
#include "GalleryFilterMode.h"
#include "GallerySnapshotFile.h"
#include "GalleryStack.h"
#include "GalleryTrashFlow.h"

#include "core/Clock.h"
#include "core/NativeStats.h"
#include "core/ServiceHttp.h"

#include <QDateTime>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>

#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

struct GalleryPage;

// The state of the photo library workspace: the loaded stacks and their totals, facets,
// browse mode and filters, search text, loading and error flags, batch selection, the
// Trash confirmation, the AI scene run and the two grid preferences. Every assignment to
// a published property emits its change signal, also when the value did not change.
// Lives on the main thread. At creation it restores the saved snapshot when that is fit.
// The snapshot file, the Trash flow and the AI scene run are classes of their own behind it.
class NativeGalleryStore : public QObject {
  Q_OBJECT
  Q_PROPERTY(std::vector<GalleryStack> stacks READ stacks NOTIFY stacksChanged)
  Q_PROPERTY(qint64 totalStacks READ totalStacks NOTIFY totalStacksChanged)
  Q_PROPERTY(qint64 libraryTotalStacks READ libraryTotalStacks NOTIFY libraryTotalStacksChanged)
  Q_PROPERTY(qint64 totalFiles READ totalFiles NOTIFY totalFilesChanged)
  Q_PROPERTY(double totalSizeMB READ totalSizeMB NOTIFY totalSizeMBChanged)
  Q_PROPERTY(qint64 aiPending READ aiPending NOTIFY aiPendingChanged)
  Q_PROPERTY(bool isAISceneRunning READ isAISceneRunning NOTIFY isAISceneRunningChanged)
  Q_PROPERTY(double aiSceneProgress READ aiSceneProgress NOTIFY aiSceneProgressChanged)
  Q_PROPERTY(qint64 aiSceneUpdated READ aiSceneUpdated NOTIFY aiSceneUpdatedChanged)
  Q_PROPERTY(qint64 aiSceneOffline READ aiSceneOffline NOTIFY aiSceneOfflineChanged)
  Q_PROPERTY(std::optional<QString> aiSceneMessage READ aiSceneMessage NOTIFY aiSceneMessageChanged)
  Q_PROPERTY(std::optional<QString> aiSceneError READ aiSceneError NOTIFY aiSceneErrorChanged)
  Q_PROPERTY(GalleryFacetsFull facets READ facets NOTIFY facetsChanged)
  Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
  Q_PROPERTY(bool isLoadingMore READ isLoadingMore NOTIFY isLoadingMoreChanged)
  Q_PROPERTY(std::optional<QString> errorMessage READ errorMessage NOTIFY errorMessageChanged)
  Q_PROPERTY(qint64 reloadToken READ reloadToken NOTIFY reloadTokenChanged)
  Q_PROPERTY(bool hasMore READ hasMore NOTIFY hasMoreChanged)
  Q_PROPERTY(QString query READ query NOTIFY queryChanged)
  Q_PROPERTY(bool isShowingSnapshot READ isShowingSnapshot NOTIFY isShowingSnapshotChanged)
  Q_PROPERTY(std::optional<QDateTime> snapshotSavedAt READ snapshotSavedAt NOTIFY snapshotSavedAtChanged)
  Q_PROPERTY(bool photographyOnly READ photographyOnly NOTIFY photographyOnlyChanged)
  Q_PROPERTY(bool rawOnly READ rawOnly NOTIFY rawOnlyChanged)
  Q_PROPERTY(qint64 photographyHiddenStacks READ photographyHiddenStacks NOTIFY photographyHiddenStacksChanged)
  Q_PROPERTY(qint64 gridColumns READ gridColumns WRITE setGridColumns NOTIFY gridColumnsChanged)
  Q_PROPERTY(bool aspectFillMode READ aspectFillMode WRITE setAspectFillMode NOTIFY aspectFillModeChanged)
  Q_PROPERTY(GalleryFilterMode filterMode READ filterMode NOTIFY filterModeChanged)
  Q_PROPERTY(QString cameraFilter READ cameraFilter NOTIFY cameraFilterChanged)
  Q_PROPERTY(QString sourceFilter READ sourceFilter NOTIFY sourceFilterChanged)
  Q_PROPERTY(QString categoryFilter READ categoryFilter NOTIFY categoryFilterChanged)
  Q_PROPERTY(QString yearFilter READ yearFilter NOTIFY yearFilterChanged)
  Q_PROPERTY(QString monthFilter READ monthFilter NOTIFY monthFilterChanged)
  Q_PROPERTY(bool isBatchSelecting READ isBatchSelecting WRITE setIsBatchSelecting NOTIFY isBatchSelectingChanged)
  Q_PROPERTY(QSet<QString> selectedIDs READ selectedIDs NOTIFY selectedIDsChanged)
  Q_PROPERTY(bool isConfirmingTrash READ isConfirmingTrash WRITE setIsConfirmingTrash NOTIFY isConfirmingTrashChanged)
  Q_PROPERTY(bool isTrashing READ isTrashing NOTIFY isTrashingChanged)
  Q_PROPERTY(std::optional<GalleryFeedback> feedback READ feedback NOTIFY feedbackChanged)

 public:
  // Preference keys.
  static inline const QString kPhotographyOnlyKey = QStringLiteral("OrvanePhotographyOnly");
  static inline const QString kRawOnlyKey = QStringLiteral("OrvaneRawOnly");
  static inline const QString kGridColumnsKey = QStringLiteral("OrvaneGridColumns");
  static inline const QString kAspectFillModeKey = QStringLiteral("OrvaneAspectFillMode");
  static inline const QString kSnapshotFileName = GallerySnapshotFile::kFileName;
  // A filter value that filters nothing.
  static inline const QString kAllFilter = GalleryChip::kAllId;
  static constexpr qint64 kPageSize = 120;
  // The most a single request may ask for; a refresh that covers more asks in turns.
  static constexpr qint64 kMaxRequestSize = 1000;

  explicit NativeGalleryStore(QUrl baseUrl = ServiceHttp::defaultBaseUrl(), Clock& clock = Clock::system(),
                              QObject* parent = nullptr);

  const QUrl& baseUrl() const { return baseUrl_; }

  const std::vector<GalleryStack>& stacks() const { return stacks_; }
  qint64 totalStacks() const { return totalStacks_; }
  qint64 libraryTotalStacks() const { return libraryTotalStacks_; }
  qint64 totalFiles() const { return totalFiles_; }
  double totalSizeMB() const { return totalSizeMB_; }
  qint64 aiPending() const { return aiPending_; }
  bool isAISceneRunning() const { return aiScene_->isRunning(); }
  double aiSceneProgress() const { return aiScene_->progress(); }
  qint64 aiSceneUpdated() const { return aiScene_->updated(); }
  qint64 aiSceneOffline() const { return aiScene_->offline(); }
  const std::optional<QString>& aiSceneMessage() const { return aiScene_->message(); }
  const std::optional<QString>& aiSceneError() const { return aiScene_->error(); }
  const GalleryFacetsFull& facets() const { return facets_; }
  bool isLoading() const { return isLoading_; }
  bool isLoadingMore() const { return isLoadingMore_; }
  const std::optional<QString>& errorMessage() const { return errorMessage_; }
  qint64 reloadToken() const { return reloadToken_; }
  // Grows whenever what the list shows changes (a filter, a switch, a search, a reload), not
  // on a refresh of the same view: grids keep the user's place while it stays.
  qint64 viewToken() const { return viewToken_; }
  bool hasMore() const { return hasMore_; }
  const QString& query() const { return query_; }
  bool isShowingSnapshot() const { return isShowingSnapshot_; }
  const std::optional<QDateTime>& snapshotSavedAt() const { return snapshotSavedAt_; }
  bool photographyOnly() const { return photographyOnly_; }
  bool rawOnly() const { return rawOnly_; }
  qint64 photographyHiddenStacks() const { return photographyHiddenStacks_; }
  qint64 gridColumns() const { return gridColumns_; }
  bool aspectFillMode() const { return aspectFillMode_; }
  GalleryFilterMode filterMode() const { return filterMode_; }
  const QString& cameraFilter() const { return cameraFilter_; }
  const QString& sourceFilter() const { return sourceFilter_; }
  const QString& categoryFilter() const { return categoryFilter_; }
  const QString& yearFilter() const { return yearFilter_; }
  const QString& monthFilter() const { return monthFilter_; }
  bool isBatchSelecting() const { return isBatchSelecting_; }
  const QSet<QString>& selectedIDs() const { return selectedIDs_; }
  bool isConfirmingTrash() const { return trash_->isConfirming(); }
  bool isTrashing() const { return trash_->isTrashing(); }
  const std::optional<GalleryFeedback>& feedback() const { return feedback_; }

  // Kept within 4 to 10 (an out-of-range value is published, then the nearest bound) and
  // stored as a preference.
  void setGridColumns(qint64 columns);
  void setAspectFillMode(bool fill);
  // Leaving batch selection empties the selection.
  void setIsBatchSelecting(bool selecting);
  void setIsConfirmingTrash(bool confirming);

  // Photos still waiting for a scene category ("未分类").
  qint64 unclassifiedCount() const;
  // The store's totals as sidebar statistics, for when the engine has none yet. Under
  // "摄影模式" the stacks and files are those of the switches' view, the one count the
  // header and the sidebar both show.
  NativeStats snapshotStats() const;
  // The footer line: "搜索到 N 组", "正在读取图库…", "0 组" or "已显示 n / N 组".
  QString statusText() const;
  QString trashConfirmationTitle() const { return trashConfirmationTitle(trash_->pending()); }
  QString trashConfirmationMessage() const { return trashConfirmationMessage(trash_->pending()); }
  static QString trashConfirmationTitle(const std::vector<GalleryStack>& pending);
  static QString trashConfirmationMessage(const std::vector<GalleryStack>& pending);

  // Paging. Each load draws a new generation; a reply (or failure) of an older one is
  // dropped, so a newer request always wins. Errors show in errorMessage.
  // The first load: behind a restored snapshot, or from scratch.
  void loadInitialIfNeeded();
  // Empties the list and loads the first page again.
  void reload();
  // Loads the list again behind the visible one, as far as it was loaded, so that the grid
  // keeps its place; nothing while a first page is loading.
  void refreshLivePreservingSnapshot();
  void retryFromSnapshot();
  // The next page, unless one is loading, the snapshot is shown or no more exist.
  void loadMore();

  // Browse mode, filters, switches and search; each restarts paging. Filter changes keep
  // the visible list until the first page of the new view arrives.
  void setFilterMode(GalleryFilterMode mode);
  void clearAllFilters();
  void setPhotographyOnly(bool on);
  void setRawOnly(bool on);
  void applySidebarSource(const QString& value);
  void applySidebarCategory(const QString& value);
  void applyCamera(const QString& value);
  void applyYear(const QString& value);
  void selectChip(const GalleryChip& chip);
  void search(const QString& text);
  void clearSearch();

  // The chips of the browse mode: "ALL" first, then the facet values by count.
  std::vector<GalleryChip> chips() const;
  // The service's thumbnail of a file; empty when no address can be formed.
  QUrl thumbnailURL(const QString& path, qint64 size) const;
  static QString friendlyError(const GalleryError& error);

  // Starts the service's scene classification of unclassified photos and follows it until
  // it ends; a finished run reloads the gallery. Nothing while a run is going.
  void startAISceneRefresh();

  // Batch selection, by stack id.
  // The loaded stacks that are selected, in list order.
  std::vector<GalleryStack> selectedStacks() const;
  void toggleSelection(const QString& stackId);
  void setSelection(const QSet<QString>& stackIds);
  void clearSelection();
  // Adds every loaded stack; what was selected before stays.
  void selectAllVisible();
  // Shows the stacks' display files selected in the file manager; RAW twins are not shown.
  void reveal(const std::vector<GalleryStack>& stacks);
  // Shows files selected in the file manager; a banner says so when nothing could show them.
  void revealFiles(const QStringList& paths);
  // The display files reveal() shows, in stack order.
  static QStringList revealPaths(const std::vector<GalleryStack>& stacks);

  // Trash. requestTrash arms the confirmation for the given stacks, or the selection when
  // none are given; confirmTrash then moves them. Nothing starts while a move is in flight
  // or while the restored snapshot is shown. The outcome shows as a feedback banner.
  void requestTrash(std::optional<std::vector<GalleryStack>> stacks = std::nullopt);
  void cancelTrash();
  void confirmTrash();
  // Moves the stacks without asking. False, and nothing starts, for an empty list, while a
  // move is in flight or while the restored snapshot is shown; callers keep what they hold.
  // A move that starts ends with trashFinished, which may come before this returns.
  bool trashImmediately(const std::vector<GalleryStack>& stacks);

  // A banner that lives 3.5 s, or 6 s for an error, after it was last replaced.
  void notify(GalleryFeedback::Kind kind, const QString& text);
  void notifyLaunchFailure(const QString& text);

  // A path as the Trash reports it: symbolic links resolved, also for a file that is gone
  // (its deepest existing folder is resolved and the rest appended). Empty stays empty.
  static QString normalizedPath(const QString& path);

  // Writes the shown gallery to the snapshot file, or deletes the file when nothing is
  // shown. Failures are silent.
  void saveSnapshot();
  // Restores the snapshot file when it is recent, of this version and made with the same
  // switches; anything else leaves the store as it is.
  void loadSnapshot();

 signals:
  void stacksChanged();
  void totalStacksChanged();
  void libraryTotalStacksChanged();
  void totalFilesChanged();
  void totalSizeMBChanged();
  void aiPendingChanged();
  void isAISceneRunningChanged();
  void aiSceneProgressChanged();
  void aiSceneUpdatedChanged();
  void aiSceneOfflineChanged();
  void aiSceneMessageChanged();
  void aiSceneErrorChanged();
  void facetsChanged();
  void isLoadingChanged();
  void isLoadingMoreChanged();
  void errorMessageChanged();
  void reloadTokenChanged();
  void hasMoreChanged();
  void queryChanged();
  void isShowingSnapshotChanged();
  void snapshotSavedAtChanged();
  void photographyOnlyChanged();
  void rawOnlyChanged();
  void photographyHiddenStacksChanged();
  void gridColumnsChanged();
  void aspectFillModeChanged();
  void filterModeChanged();
  void cameraFilterChanged();
  void sourceFilterChanged();
  void categoryFilterChanged();
  void yearFilterChanged();
  void monthFilterChanged();
  void isBatchSelectingChanged();
  void selectedIDsChanged();
  void isConfirmingTrashChanged();
  void isTrashingChanged();
  // A move to the Trash ended (after its banner), with what went and why the rest stayed.
  void trashFinished(const GalleryTrashFlow::Outcome& outcome);
  void feedbackChanged();

 private:
  // Assigns a published property and tells its observers.
  template <class T, class U>
  void publish(T& field, U&& value, void (NativeGalleryStore::*changed)()) {
    field = std::forward<U>(value);
    emit(this->*changed)();
  }
  // Where a filter value lives, per browse mode.
  struct FilterSlot {
    QString NativeGalleryStore::*field;
    void (NativeGalleryStore::*changed)();
  };
  static FilterSlot filterSlot(GalleryFilterMode mode);

  // The address of the page at offset; empty when none can be formed.
  QUrl requestURL(qint64 offset, qint64 limit = kPageSize) const;
  // A first-page load reads `cover` stacks from the top (at least a page); a refresh gives the
  // total it knew, and reads further by as many stacks as came since.
  void startLoad(bool reset, bool preserveVisible, bool keepSnapshotOnEmpty, qint64 cover = kPageSize,
                 qint64 totalBefore = -1);
  QCoro::Task<> fetchPage(bool reset, quint64 generation, bool preserveVisible, bool keepSnapshotOnEmpty,
                          qint64 cover, qint64 totalBefore);
  void newView() { ++viewToken_; }
  void applyPage(const GalleryPage& page, bool reset, bool preserveVisible, bool keepSnapshotOnEmpty);
  void failLoad(const GalleryError& error, bool preserveVisible);
  void refreshVisibleForFilterChange();
  void resetSpecificFilters();
  // Sets the mode and its one filter, clearing the rest, the search and the selection.
  void applyModeFilter(GalleryFilterMode mode, const QString& value);
  void clearQueryAndSelection();
  QCoro::Task<> autoStartAIScene();

  void showFeedback(GalleryFeedback::Kind kind, const QString& text);
  QCoro::Task<> clearFeedbackLater(QUuid id, Clock::Duration delay);
  // True (after a warning banner) while the restored snapshot is shown.
  bool refuseTrashBehindSnapshot();
  // Takes the moved stacks out of the list and the totals.
  void removeFromGalleryAfterTrash(const GalleryTrashFlow::Moved& moved);

  const QUrl baseUrl_;
  Clock& clock_;

  std::vector<GalleryStack> stacks_;
  qint64 totalStacks_ = 0;
  qint64 libraryTotalStacks_ = 0;
  qint64 totalFiles_ = 0;
  double totalSizeMB_ = 0;
  qint64 aiPending_ = 0;
  GalleryFacetsFull facets_;
  bool isLoading_ = false;
  bool isLoadingMore_ = false;
  std::optional<QString> errorMessage_;
  qint64 reloadToken_ = 0;
  qint64 viewToken_ = 0;
  bool hasMore_ = false;
  QString query_;
  bool isShowingSnapshot_ = false;
  std::optional<QDateTime> snapshotSavedAt_;
  bool photographyOnly_ = false;
  bool rawOnly_ = false;
  qint64 photographyHiddenStacks_ = 0;
  qint64 viewTotalStacks_ = 0;  // under the switches, without filters; 0 until a page tells
  qint64 viewTotalFiles_ = 0;
  qint64 gridColumns_ = 7;
  bool aspectFillMode_ = true;
  GalleryFilterMode filterMode_ = GalleryFilterMode::camera;
  QString cameraFilter_ = kAllFilter;
  QString sourceFilter_ = kAllFilter;
  QString categoryFilter_ = kAllFilter;
  QString yearFilter_ = kAllFilter;
  QString monthFilter_ = kAllFilter;
  bool isBatchSelecting_ = false;
  QSet<QString> selectedIDs_;
  std::optional<GalleryFeedback> feedback_;

  GalleryAISceneRun* aiScene_;
  GalleryTrashFlow* trash_;
  GallerySnapshotFile snapshotFile_;
  qint64 nextOffset_ = 0;           // offset of the next page
  quint64 generation_ = 0;          // the newest load; older replies are dropped
  bool hasLoadedLiveData_ = false;  // a live first page replaced the list once
  bool didAutoScheduleAIScene_ = false;
};
