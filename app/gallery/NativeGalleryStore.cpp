/*
 * Holds the gallery's list, totals, filters, selection and banner, and keeps them in step with the
 * photo service. At start a fitting snapshot fills the fields, then a live load replaces it. Loads
 * run through startLoad(), fetchPage() and then applyPage() or failLoad(), and a generation number
 * drops replies to superseded requests. Filter changes keep the old stacks until the answer comes,
 * while reload() empties the list first. Trash moves and scene runs are left to two helper objects
 * whose results lead back into a live refresh. Replaced lists and trash moves are saved as the
 * next snapshot.
 */
#include "NativeGalleryStore.h"

#include "GalleryPage.h"
#include "GalleryPageReader.h"

#include "core/Settings.h"
#include "platform/FileManager.h"

#include <QLocale>
#include <QPointer>

#include <algorithm>
#include <utility>

using namespace std::chrono_literals;

namespace {

constexpr qint64 kMinGridColumns = 4;
constexpr qint64 kMaxGridColumns = 10;
constexpr qint64 kDefaultGridColumns = 7;
// The key looked up in the category counts and the value that counts as not classified when photos
// are trashed.
const QString kUnclassified = QStringLiteral("未分类");

constexpr Clock::Duration kFeedbackLifetime = 3500ms;
constexpr Clock::Duration kErrorFeedbackLifetime = 6s;
constexpr Clock::Duration kAISceneAutoStartDelay = 1200ms;

const QString kSnapshotKeptNotice = QStringLiteral("图库仍在准备，已保留上次快照。");
// This and the source name below are compared as exact text with the active filters; with another
// wording, setPhotographyOnly() would no longer drop those filters.
const QString kScreenshotsCategory = QStringLiteral("文档与截屏");
const QString kScreenshotsSource = QStringLiteral("截图");
const QString kTrashBehindSnapshot = QStringLiteral("等待照片引擎连接后再移到回收站。");

}  // namespace

// The helpers are built from the members baseUrl_ and clock_, not from the moved-from parameter.
// Members are initialised in the order of their declaration, so those two have to be declared
// before aiScene_ and trash_.
NativeGalleryStore::NativeGalleryStore(QUrl baseUrl, Clock& clock, QObject* parent)
    : QObject(parent),
      baseUrl_(std::move(baseUrl)),
      clock_(clock),
      aiScene_(new GalleryAISceneRun(baseUrl_, clock_, this)),
      trash_(new GalleryTrashFlow(baseUrl_, this)),
      snapshotFile_(GallerySnapshotFile::inDataFolder()) {
  // The helpers' signals are passed on as the store's own, so a view can follow a run or a trash
  // move through the store.
  connect(aiScene_, &GalleryAISceneRun::isRunningChanged, this, &NativeGalleryStore::isAISceneRunningChanged);
  connect(aiScene_, &GalleryAISceneRun::progressChanged, this, &NativeGalleryStore::aiSceneProgressChanged);
  connect(aiScene_, &GalleryAISceneRun::updatedChanged, this, &NativeGalleryStore::aiSceneUpdatedChanged);
  connect(aiScene_, &GalleryAISceneRun::offlineChanged, this, &NativeGalleryStore::aiSceneOfflineChanged);
  connect(aiScene_, &GalleryAISceneRun::messageChanged, this, &NativeGalleryStore::aiSceneMessageChanged);
  connect(aiScene_, &GalleryAISceneRun::errorChanged, this, &NativeGalleryStore::aiSceneErrorChanged);
  // The run changed categories, not the list: the grid keeps its place.
  connect(aiScene_, &GalleryAISceneRun::finished, this, &NativeGalleryStore::refreshLivePreservingSnapshot);
  connect(trash_, &GalleryTrashFlow::isConfirmingChanged, this, &NativeGalleryStore::isConfirmingTrashChanged);
  connect(trash_, &GalleryTrashFlow::isTrashingChanged, this, &NativeGalleryStore::isTrashingChanged);
  connect(trash_, &GalleryTrashFlow::feedback, this, &NativeGalleryStore::showFeedback);
  connect(trash_, &GalleryTrashFlow::finished, this, &NativeGalleryStore::trashFinished);
  // The moved stacks leave the list at once, and the refresh then fetches the service's own
  // figures. If a load is already running, the refresh returns without doing anything and the
  // local removal stands.
  connect(trash_, &GalleryTrashFlow::moved, this, [this](const GalleryTrashFlow::Moved& moved) {
    removeFromGalleryAfterTrash(moved);
    refreshLivePreservingSnapshot();
  });

  Settings& settings = Settings::shared();
  photographyOnly_ = settings.boolValue(kPhotographyOnlyKey, false);
  rawOnly_ = settings.boolValue(kRawOnlyKey, false);
  // A missing setting reads as 0 and so falls back to 7. A stored value out of range does the
  // same: 12 becomes 7 here, not 10.
  const qint64 storedColumns = settings.intValue(kGridColumnsKey, 0);
  gridColumns_ = storedColumns >= kMinGridColumns && storedColumns <= kMaxGridColumns ? storedColumns
                                                                                        : kDefaultGridColumns;
  aspectFillMode_ = settings.boolValue(kAspectFillModeKey, true);
  // Comes after the two switches are read, because loadFitting() is given them to decide whether
  // the snapshot fits.
  loadSnapshot();
}

// A value out of range is published as given and then pulled back: 12 sets the field to 12, then
// to 10, and 10 is stored. A slot on gridColumnsChanged() therefore has to cope with a value
// outside 4 to 10.
void NativeGalleryStore::setGridColumns(qint64 columns) {
  publish(gridColumns_, columns, &NativeGalleryStore::gridColumnsChanged);
  const qint64 clamped = std::clamp(columns, kMinGridColumns, kMaxGridColumns);
  if (clamped != columns) publish(gridColumns_, clamped, &NativeGalleryStore::gridColumnsChanged);
  Settings::shared().setValue(kGridColumnsKey, clamped);
}

void NativeGalleryStore::setAspectFillMode(bool fill) {
  publish(aspectFillMode_, fill, &NativeGalleryStore::aspectFillModeChanged);
  Settings::shared().setValue(kAspectFillModeKey, fill);
}

// Leaving batch mode also drops the selection; entering it keeps what is selected.
void NativeGalleryStore::setIsBatchSelecting(bool selecting) {
  publish(isBatchSelecting_, selecting, &NativeGalleryStore::isBatchSelectingChanged);
  if (!selecting) publish(selectedIDs_, QSet<QString>(), &NativeGalleryStore::selectedIDsChanged);
}

void NativeGalleryStore::setIsConfirmingTrash(bool confirming) { trash_->setConfirming(confirming); }

// Facets without categories, or without this key, count as 0, which also keeps the automatic scene
// run from starting.
qint64 NativeGalleryStore::unclassifiedCount() const {
  return facets_.categories ? facets_.categories->value(kUnclassified, 0) : 0;
}

// With the photography switch on, the file and stack counts are those of the filtered view, once
// the service has sent them. Until then, as after a reload or straight from a snapshot,
// viewTotalFiles_ is 0 and the library's totals stand in. Size and pending count are not switched.
NativeStats NativeGalleryStore::snapshotStats() const {
  const bool switchView = photographyOnly_ && viewTotalFiles_ > 0;
  return NativeStats{switchView ? viewTotalFiles_ : totalFiles_,
                     switchView ? viewTotalStacks_ : libraryTotalStacks_,
                     totalSizeMB_,
                     aiPending_,
                     facets_.sources.value_or(GalleryFacetsFull::Counts()),
                     facets_.categories.value_or(GalleryFacetsFull::Counts())};
}

// A search comes first, so it reports its count even at 0 or during a load. Otherwise 120 stacks
// held of 350 read as 120 / 350.
QString NativeGalleryStore::statusText() const {
  const QLocale locale;
  if (!query_.isEmpty()) return QStringLiteral("搜索到 %1 组").arg(locale.toString(totalStacks_));
  if (totalStacks_ < 1) return isLoading_ ? QStringLiteral("正在读取图库…") : QStringLiteral("0 组");
  return QStringLiteral("已显示 %1 / %2 组")
      .arg(locale.toString(static_cast<qint64>(stacks_.size())), locale.toString(totalStacks_));
}

QString NativeGalleryStore::trashConfirmationTitle(const std::vector<GalleryStack>& pending) {
  return GalleryTrashFlow::confirmationTitle(pending);
}

QString NativeGalleryStore::trashConfirmationMessage(const std::vector<GalleryStack>& pending) {
  return GalleryTrashFlow::confirmationMessage(pending);
}

// Writes the list together with the query, filters and switches that produced it, so that a later
// start can restore a matching set. An empty list removes the file instead of saving an empty
// gallery.
void NativeGalleryStore::saveSnapshot() {
  if (stacks_.empty()) {
    snapshotFile_.remove();
    publish(snapshotSavedAt_, std::nullopt, &NativeGalleryStore::snapshotSavedAtChanged);
    return;
  }
  GallerySnapshot snapshot;
  snapshot.stacks = stacks_;
  snapshot.facets = facets_;
  snapshot.totalStacks = totalStacks_;
  snapshot.libraryTotalStacks = libraryTotalStacks_;
  snapshot.totalFiles = totalFiles_;
  snapshot.totalSizeMB = totalSizeMB_;
  snapshot.aiPending = aiPending_;
  snapshot.query = query_;
  snapshot.filterMode = filterMode_;
  snapshot.cameraFilter = cameraFilter_;
  snapshot.sourceFilter = sourceFilter_;
  snapshot.categoryFilter = categoryFilter_;
  snapshot.yearFilter = yearFilter_;
  snapshot.monthFilter = monthFilter_;
  snapshot.photographyOnly = photographyOnly_;
  snapshot.rawOnly = rawOnly_;
  snapshot.photographyHiddenStacks = photographyHiddenStacks_;
  // Read once, so the time in the file and the time published below are the same.
  snapshot.savedAt = clock_.wallNow();
  snapshot.filterVersion = GallerySnapshot::kFilterVersion;

  // A failed write is dropped, and the next save tries again.
  snapshotFile_.save(snapshot);
  publish(snapshotSavedAt_, std::optional<QDateTime>(snapshot.savedAt), &NativeGalleryStore::snapshotSavedAtChanged);
}

// Restores the list with its query and filters, so the live refresh that follows asks for the same
// view. The photography and raw switches keep their values from the settings. hasLoadedLiveData_
// is not set here, which lets loadInitialIfNeeded() still go to the service.
void NativeGalleryStore::loadSnapshot() {
  const std::optional<GallerySnapshot> snapshot = snapshotFile_.loadFitting(photographyOnly_, rawOnly_, clock_.wallNow());
  if (!snapshot) return;

  publish(stacks_, snapshot->stacks, &NativeGalleryStore::stacksChanged);
  publish(facets_, snapshot->facets, &NativeGalleryStore::facetsChanged);
  publish(totalStacks_, snapshot->totalStacks, &NativeGalleryStore::totalStacksChanged);
  publish(libraryTotalStacks_, snapshot->libraryTotalStacks, &NativeGalleryStore::libraryTotalStacksChanged);
  publish(totalFiles_, snapshot->totalFiles, &NativeGalleryStore::totalFilesChanged);
  publish(totalSizeMB_, snapshot->totalSizeMB, &NativeGalleryStore::totalSizeMBChanged);
  publish(aiPending_, snapshot->aiPending, &NativeGalleryStore::aiPendingChanged);
  publish(photographyHiddenStacks_, snapshot->photographyHiddenStacks.value_or(0),
          &NativeGalleryStore::photographyHiddenStacksChanged);
  publish(query_, snapshot->query, &NativeGalleryStore::queryChanged);
  publish(filterMode_, snapshot->filterMode, &NativeGalleryStore::filterModeChanged);
  publish(cameraFilter_, snapshot->cameraFilter, &NativeGalleryStore::cameraFilterChanged);
  publish(sourceFilter_, snapshot->sourceFilter, &NativeGalleryStore::sourceFilterChanged);
  publish(categoryFilter_, snapshot->categoryFilter, &NativeGalleryStore::categoryFilterChanged);
  publish(yearFilter_, snapshot->yearFilter, &NativeGalleryStore::yearFilterChanged);
  publish(monthFilter_, snapshot->monthFilter, &NativeGalleryStore::monthFilterChanged);
  publish(snapshotSavedAt_, std::optional<QDateTime>(snapshot->savedAt), &NativeGalleryStore::snapshotSavedAtChanged);

  // Neither the offset nor hasMore_ is taken from the snapshot; both follow from the restored list
  // and total.
  nextOffset_ = static_cast<qint64>(stacks_.size());
  publish(hasMore_, nextOffset_ < totalStacks_, &NativeGalleryStore::hasMoreChanged);
  // While this is set, loadMore() does nothing and trash requests are refused.
  publish(isShowingSnapshot_, true, &NativeGalleryStore::isShowingSnapshotChanged);
}

// ---- Paging ----

void NativeGalleryStore::loadInitialIfNeeded() {
  // Calling this again is harmless: a running load or an earlier live page makes it return. A
  // snapshot on screen is refreshed in place, an empty list is loaded from scratch.
  if (isLoading_ || hasLoadedLiveData_) return;
  if (!stacks_.empty()) {
    refreshLivePreservingSnapshot();
  } else {
    reload();
  }
}

// Starts over with an empty list and no selection, but keeps the query, filters and facets.
// Setting libraryTotalStacks_ to 0 matters for applyPage(), which fills it from the list's total
// only when it is 0.
void NativeGalleryStore::reload() {
  newView();
  publish(stacks_, std::vector<GalleryStack>(), &NativeGalleryStore::stacksChanged);
  publish(totalStacks_, 0, &NativeGalleryStore::totalStacksChanged);
  publish(libraryTotalStacks_, 0, &NativeGalleryStore::libraryTotalStacksChanged);
  publish(totalFiles_, 0, &NativeGalleryStore::totalFilesChanged);
  publish(totalSizeMB_, 0.0, &NativeGalleryStore::totalSizeMBChanged);
  publish(aiPending_, 0, &NativeGalleryStore::aiPendingChanged);
  publish(photographyHiddenStacks_, 0, &NativeGalleryStore::photographyHiddenStacksChanged);
  viewTotalStacks_ = viewTotalFiles_ = 0;
  nextOffset_ = 0;
  publish(hasMore_, false, &NativeGalleryStore::hasMoreChanged);
  publish(errorMessage_, std::nullopt, &NativeGalleryStore::errorMessageChanged);
  publish(selectedIDs_, QSet<QString>(), &NativeGalleryStore::selectedIDsChanged);
  publish(isLoading_, true, &NativeGalleryStore::isLoadingChanged);
  publish(isShowingSnapshot_, false, &NativeGalleryStore::isShowingSnapshotChanged);
  publish(reloadToken_, reloadToken_ + 1, &NativeGalleryStore::reloadTokenChanged);
  // With nothing visible to preserve, an empty answer is taken as it is; the last flag has an
  // effect only together with the second.
  startLoad(true, false, true);
}

// Loads the list again while the old one stays on screen. A call during a running load is dropped,
// not queued. A loadMore() in flight does not block it: the new generation makes that reply stale.
void NativeGalleryStore::refreshLivePreservingSnapshot() {
  if (isLoading_) return;
  publish(isLoading_, true, &NativeGalleryStore::isLoadingChanged);
  publish(errorMessage_, std::nullopt, &NativeGalleryStore::errorMessageChanged);
  publish(reloadToken_, reloadToken_ + 1, &NativeGalleryStore::reloadTokenChanged);
  if (stacks_.empty()) {
    startLoad(true, false, true);
  } else {
    // Asks for as many stacks as are held, but at least one page. With 340 held and a smaller
    // kPageSize it covers 340, so the replaced list is not cut back to the first page.
    startLoad(true, true, true, std::max<qint64>(kPageSize, qint64(stacks_.size())), totalStacks_);
  }
}

// The snapshot flag survives a failed refresh, so a retry still keeps the saved stacks on screen.
void NativeGalleryStore::retryFromSnapshot() {
  if (isShowingSnapshot_) {
    refreshLivePreservingSnapshot();
  } else {
    reload();
  }
}

// Pages are appended to the list, so a snapshot has to be replaced by live data first; otherwise
// live stacks would follow saved ones. The loading flags keep a scrolling grid from asking for the
// same offset twice.
void NativeGalleryStore::loadMore() {
  if (isShowingSnapshot_ || isLoading_ || isLoadingMore_ || !hasMore_) return;
  publish(isLoadingMore_, true, &NativeGalleryStore::isLoadingMoreChanged);
  startLoad(false, false, true);
}

// Unlike refreshLivePreservingSnapshot() this does not wait for a running load but supersedes it,
// since that load asks for the old filters.
void NativeGalleryStore::refreshVisibleForFilterChange() {
  newView();
  publish(isLoadingMore_, false, &NativeGalleryStore::isLoadingMoreChanged);
  publish(isLoading_, true, &NativeGalleryStore::isLoadingChanged);
  publish(errorMessage_, std::nullopt, &NativeGalleryStore::errorMessageChanged);
  nextOffset_ = 0;
  publish(hasMore_, false, &NativeGalleryStore::hasMoreChanged);
  // The old stacks stay until the answer comes. The last flag is false because a filter may match
  // nothing, and then the empty list has to replace them.
  startLoad(true, !stacks_.empty(), false);
}

// The one place that raises the generation, so the newest call wins whatever the order of the
// replies.
void NativeGalleryStore::startLoad(bool reset, bool preserveVisible, bool keepSnapshotOnEmpty, qint64 cover,
                                   qint64 totalBefore) {
  // An older load still in flight is not stopped: its reply finds a newer generation and
  // is dropped.
  fetchPage(reset, ++generation_, preserveVisible, keepSnapshotOnEmpty, cover, totalBefore);
}

// A search and the filtered gallery are different endpoints. During a search the category, camera,
// source and time filters are not sent although their fields keep their values; the photography
// and raw switches go with both.
QUrl NativeGalleryStore::requestURL(qint64 offset, qint64 pageSize) const {
  const QString limit = QString::number(pageSize);
  const QString from = QString::number(offset);
  const QString yes = QStringLiteral("1");
  QString path;
  ServiceHttp::Query items;
  if (!query_.isEmpty()) {
    path = QStringLiteral("api/search");
    items = {{"q", query_}, {"limit", limit}, {"offset", from}, {"online_only", yes}};
  } else {
    path = QStringLiteral("api/gallery");
    items = {{"category", categoryFilter_}, {"camera", cameraFilter_}, {"source", sourceFilter_},
             {"year", yearFilter_},         {"month", monthFilter_},   {"limit", limit},
             {"offset", from},              {"online_only", yes}};
  }
  if (photographyOnly_) items.append({"photography_only", yes});
  if (rawOnly_) items.append({"raw_only", yes});
  const QUrl url = ServiceHttp::endpoint(baseUrl_, path, items);
  return url.isValid() ? url : QUrl();
}

// Reads one page, or on a reset up to the asked cover, and hands the outcome to applyPage() or
// failLoad(). The store can be destroyed while the read is suspended, so a guarded pointer is
// taken before the first wait.
QCoro::Task<> NativeGalleryStore::fetchPage(bool reset, quint64 generation, bool preserveVisible,
                                            bool keepSnapshotOnEmpty, qint64 cover, qint64 totalBefore) {
  QPointer<NativeGalleryStore> self(this);
  // A refresh reads as far as the list was loaded and replaces it once: the stacks below the
  // first page stay and the grid keeps its place.
  GalleryPageReader::Request request;
  request.url = [this](qint64 offset, qint64 limit) { return requestURL(offset, limit); };
  request.stillWanted = [self, generation] { return self && generation == self->generation_; };
  // Both values are taken before the wait; a reset starts at 0 whatever nextOffset_ says.
  request.offset = reset ? 0 : nextOffset_;
  request.want = reset ? cover : kPageSize;
  request.totalBefore = totalBefore;
  request.maxRequest = kMaxRequestSize;
  QCoro::Task<GalleryPageReader::Result> reading = GalleryPageReader::read(std::move(request));
  const GalleryPageReader::Result result = co_await std::move(reading);
  // The pointer has to be tested first: generation_ is a member and must not be read once the
  // store is gone.
  if (!self || generation != generation_) co_return;
  if (result.error) {
    failLoad(*result.error, preserveVisible);
  } else if (result.page) {
    applyPage(*result.page, reset, preserveVisible, keepSnapshotOnEmpty);
  }
}

// The list, nextOffset_ and hasMore_ are left alone, so after a failed loadMore() the next call
// asks for the same page again.
void NativeGalleryStore::failLoad(const GalleryError& error, bool preserveVisible) {
  publish(isLoading_, false, &NativeGalleryStore::isLoadingChanged);
  publish(isLoadingMore_, false, &NativeGalleryStore::isLoadingMoreChanged);
  if (!preserveVisible) publish(isShowingSnapshot_, false, &NativeGalleryStore::isShowingSnapshotChanged);
  publish(errorMessage_, std::optional<QString>(friendlyError(error)), &NativeGalleryStore::errorMessageChanged);
}

// Takes over a successful answer: appends or replaces the stacks, then the totals, then the paging
// state, and after a reset saves the snapshot. A figure missing from the page mostly leaves the
// old value in place.
void NativeGalleryStore::applyPage(const GalleryPage& page, bool reset, bool preserveVisible,
                                   bool keepSnapshotOnEmpty) {
  if (!reset) {
    // Grown in place: copying the whole list on every page is quadratic over a large library.
    stacks_.insert(stacks_.end(), page.stacks.begin(), page.stacks.end());
    emit stacksChanged();
  } else {
    // Holds for refreshLivePreservingSnapshot() but not for a filter change. With 200 stacks on
    // screen and an empty answer the 200 stay, and as hasLoadedLiveData_ is not set here, a store
    // still without live data can try again through loadInitialIfNeeded().
    if (preserveVisible && keepSnapshotOnEmpty && page.stacks.empty() && !stacks_.empty()) {
      // The service is still indexing: an empty library would replace a good snapshot.
      publish(isLoading_, false, &NativeGalleryStore::isLoadingChanged);
      publish(errorMessage_, std::optional<QString>(kSnapshotKeptNotice), &NativeGalleryStore::errorMessageChanged);
      return;
    }
    publish(stacks_, page.stacks, &NativeGalleryStore::stacksChanged);
    // Nothing is left to select, so batch mode ends and the selection goes with it.
    if (page.stacks.empty()) setIsBatchSelecting(false);
    publish(isShowingSnapshot_, false, &NativeGalleryStore::isShowingSnapshotChanged);
    hasLoadedLiveData_ = true;
    // A list replaced in place gets a new token here. reload() has already raised it when it
    // emptied the list.
    if (preserveVisible) publish(reloadToken_, reloadToken_ + 1, &NativeGalleryStore::reloadTokenChanged);
  }

  // Counted after the append or replacement. Without a total from the service it stands in for it,
  // which makes hasMore_ false and ends the paging.
  const auto held = static_cast<qint64>(stacks_.size());
  publish(totalStacks_, page.totalStacks.value_or(held), &NativeGalleryStore::totalStacksChanged);
  // A library total already known is not overwritten by the list's total, which may be that of a
  // filter or search.
  if (page.libraryTotalStacks) {
    publish(libraryTotalStacks_, *page.libraryTotalStacks, &NativeGalleryStore::libraryTotalStacksChanged);
  } else if (libraryTotalStacks_ == 0) {
    publish(libraryTotalStacks_, totalStacks_, &NativeGalleryStore::libraryTotalStacksChanged);
  }
  // Library-wide figures win over the filtered ones whenever the service sends them.
  if (const auto files = page.libraryTotalFiles ? page.libraryTotalFiles : page.totalFiles) {
    publish(totalFiles_, *files, &NativeGalleryStore::totalFilesChanged);
  }
  if (const auto size = page.libraryTotalSizeMb ? page.libraryTotalSizeMb : page.totalSizeMb) {
    publish(totalSizeMB_, *size, &NativeGalleryStore::totalSizeMBChanged);
  }
  if (const auto pending = page.libraryAiPending ? page.libraryAiPending : page.aiPending) {
    publish(aiPending_, *pending, &NativeGalleryStore::aiPendingChanged);
  }
  if (page.photographyHiddenStacks) {
    publish(photographyHiddenStacks_, *page.photographyHiddenStacks, &NativeGalleryStore::photographyHiddenStacksChanged);
  }
  // Taken only as a pair, so snapshotStats() does not mix stacks and files from different answers.
  if (page.viewTotalStacks && page.viewTotalFiles) {
    viewTotalStacks_ = *page.viewTotalStacks;
    viewTotalFiles_ = *page.viewTotalFiles;
  }
  if (page.facets) publish(facets_, *page.facets, &NativeGalleryStore::facetsChanged);

  // The next page starts behind what is held: 200 stacks plus a page of 100 give offset 300, and
  // with a total of 450 there is more to load.
  nextOffset_ = held;
  publish(hasMore_, held < totalStacks_, &NativeGalleryStore::hasMoreChanged);
  publish(isLoading_, false, &NativeGalleryStore::isLoadingChanged);
  publish(isLoadingMore_, false, &NativeGalleryStore::isLoadingMoreChanged);
  publish(errorMessage_, std::nullopt, &NativeGalleryStore::errorMessageChanged);

  // An appended page ends here, so scrolling neither rewrites the snapshot nor starts a scene run.
  if (!reset) return;
  saveSnapshot();
  // At most one automatic run is scheduled in the store's lifetime. The flag is set before the
  // wait, so another reset during the delay does not schedule a second one.
  if (!didAutoScheduleAIScene_ && unclassifiedCount() >= 1 && !isAISceneRunning()) {
    didAutoScheduleAIScene_ = true;
    autoStartAIScene();
  }
}

// The conditions are tested again after the 1.2 seconds, because meanwhile a run may have been
// started by hand or a newer page may show nothing unclassified.
QCoro::Task<> NativeGalleryStore::autoStartAIScene() {
  QPointer<NativeGalleryStore> self(this);
  const Clock::Duration delay = kAISceneAutoStartDelay;
  co_await clock_.sleep(delay);
  if (self && unclassifiedCount() > 0 && !isAISceneRunning()) startAISceneRefresh();
}

// ---- Filters and search ----

NativeGalleryStore::FilterSlot NativeGalleryStore::filterSlot(GalleryFilterMode mode) {
  switch (mode) {
    case GalleryFilterMode::camera:
      return {&NativeGalleryStore::cameraFilter_, &NativeGalleryStore::cameraFilterChanged};
    case GalleryFilterMode::timeline:
      return {&NativeGalleryStore::yearFilter_, &NativeGalleryStore::yearFilterChanged};
    case GalleryFilterMode::source:
      return {&NativeGalleryStore::sourceFilter_, &NativeGalleryStore::sourceFilterChanged};
    case GalleryFilterMode::scene:
      break;
  }
  return {&NativeGalleryStore::categoryFilter_, &NativeGalleryStore::categoryFilterChanged};
}

// Changes the fields without asking the service; the callers here follow with
// refreshVisibleForFilterChange().
void NativeGalleryStore::resetSpecificFilters() {
  publish(cameraFilter_, kAllFilter, &NativeGalleryStore::cameraFilterChanged);
  publish(sourceFilter_, kAllFilter, &NativeGalleryStore::sourceFilterChanged);
  publish(categoryFilter_, kAllFilter, &NativeGalleryStore::categoryFilterChanged);
  publish(yearFilter_, kAllFilter, &NativeGalleryStore::yearFilterChanged);
  publish(monthFilter_, kAllFilter, &NativeGalleryStore::monthFilterChanged);
}

void NativeGalleryStore::clearQueryAndSelection() {
  publish(query_, QString(), &NativeGalleryStore::queryChanged);
  publish(selectedIDs_, QSet<QString>(), &NativeGalleryStore::selectedIDsChanged);
}

// Choosing the current mode again returns early and so keeps its chosen value, except during a
// search, which is then left for the unfiltered mode.
void NativeGalleryStore::setFilterMode(GalleryFilterMode mode) {
  if (mode == filterMode_ && query_.isEmpty()) return;
  publish(filterMode_, mode, &NativeGalleryStore::filterModeChanged);
  resetSpecificFilters();
  clearQueryAndSelection();
  refreshVisibleForFilterChange();
}

// The mode and the photography and raw switches are not touched, so the list can still be narrowed
// by those two.
void NativeGalleryStore::clearAllFilters() {
  resetSpecificFilters();
  clearQueryAndSelection();
  refreshVisibleForFilterChange();
}

// The reset has to come before the new value is set, or it would wipe it. Choosing a camera while
// a category is active therefore puts the category back to kAllFilter: the filters replace each
// other and do not add up.
void NativeGalleryStore::applyModeFilter(GalleryFilterMode mode, const QString& value) {
  publish(filterMode_, mode, &NativeGalleryStore::filterModeChanged);
  resetSpecificFilters();
  const FilterSlot slot = filterSlot(mode);
  publish(this->*slot.field, value, slot.changed);
  clearQueryAndSelection();
  refreshVisibleForFilterChange();
}

void NativeGalleryStore::applySidebarSource(const QString& value) { applyModeFilter(GalleryFilterMode::source, value); }
void NativeGalleryStore::applySidebarCategory(const QString& value) { applyModeFilter(GalleryFilterMode::scene, value); }
void NativeGalleryStore::applyCamera(const QString& value) { applyModeFilter(GalleryFilterMode::camera, value); }
void NativeGalleryStore::applyYear(const QString& value) { applyModeFilter(GalleryFilterMode::timeline, value); }

// Sets the value within the current mode and leaves the other fields as they are.
void NativeGalleryStore::selectChip(const GalleryChip& chip) {
  const FilterSlot slot = filterSlot(filterMode_);
  publish(this->*slot.field, chip.id, slot.changed);
  clearQueryAndSelection();
  refreshVisibleForFilterChange();
}

void NativeGalleryStore::setPhotographyOnly(bool on) {
  // An unchanged value returns before the setting is written and a new load is started.
  if (on == photographyOnly_) return;
  publish(photographyOnly_, on, &NativeGalleryStore::photographyOnlyChanged);
  Settings::shared().setValue(kPhotographyOnlyKey, on);
  if (on) {
    // These filters would show only what the switch hides.
    if (categoryFilter_ == kScreenshotsCategory) publish(categoryFilter_, kAllFilter, &NativeGalleryStore::categoryFilterChanged);
    if (sourceFilter_ == kScreenshotsSource) publish(sourceFilter_, kAllFilter, &NativeGalleryStore::sourceFilterChanged);
  }
  // The selection could name stacks that the new view no longer lists.
  setIsBatchSelecting(false);
  refreshVisibleForFilterChange();
}

void NativeGalleryStore::setRawOnly(bool on) {
  if (on == rawOnly_) return;
  publish(rawOnly_, on, &NativeGalleryStore::rawOnlyChanged);
  Settings::shared().setValue(kRawOnlyKey, on);
  setIsBatchSelecting(false);
  refreshVisibleForFilterChange();
}

// Text of blanks alone trims to an empty query, and the reload then shows the filtered gallery
// again. Unlike a filter change, a search empties the list at once.
void NativeGalleryStore::search(const QString& text) {
  publish(query_, text.trimmed(), &NativeGalleryStore::queryChanged);
  reload();
}

void NativeGalleryStore::clearSearch() {
  // Without a query there is nothing to undo, and the reload would needlessly empty the list.
  if (query_.isEmpty()) return;
  publish(query_, QString(), &NativeGalleryStore::queryChanged);
  reload();
}

std::vector<GalleryChip> NativeGalleryStore::chips() const {
  return GalleryFilterModes::chips(filterMode_, facets_, this->*filterSlot(filterMode_).field, libraryTotalStacks_);
}

QUrl NativeGalleryStore::thumbnailURL(const QString& path, qint64 size) const {
  const QUrl url =
      ServiceHttp::endpoint(baseUrl_, QStringLiteral("api/thumbnail"), {{"path", path}, {"size", QString::number(size)}});
  return url.isValid() ? url : QUrl();
}

QString NativeGalleryStore::friendlyError(const GalleryError& error) { return error.text(); }

// ---- Selection and Trash ----

std::vector<GalleryStack> NativeGalleryStore::selectedStacks() const {
  // Built from the list, so the result keeps the grid's order and leaves out selected ids that are
  // no longer loaded.
  std::vector<GalleryStack> selected;
  for (const GalleryStack& stack : stacks_) {
    if (selectedIDs_.contains(stack.stackId)) selected.push_back(stack);
  }
  return selected;
}

void NativeGalleryStore::toggleSelection(const QString& stackId) {
  QSet<QString> ids = selectedIDs_;
  // remove() returns true when the id was there, so the id is added only if it was not selected.
  if (!ids.remove(stackId)) ids.insert(stackId);
  publish(selectedIDs_, std::move(ids), &NativeGalleryStore::selectedIDsChanged);
}

void NativeGalleryStore::setSelection(const QSet<QString>& stackIds) {
  publish(selectedIDs_, stackIds, &NativeGalleryStore::selectedIDsChanged);
}

void NativeGalleryStore::clearSelection() { publish(selectedIDs_, QSet<QString>(), &NativeGalleryStore::selectedIDsChanged); }

// Covers the loaded stacks only: with 120 held of 350 it adds 120. Ids already selected stay.
void NativeGalleryStore::selectAllVisible() {
  QSet<QString> ids = selectedIDs_;
  for (const GalleryStack& stack : stacks_) ids.insert(stack.stackId);
  publish(selectedIDs_, std::move(ids), &NativeGalleryStore::selectedIDsChanged);
}

QStringList NativeGalleryStore::revealPaths(const std::vector<GalleryStack>& stacks) {
  QStringList paths;
  // One path for each stack, in the given order.
  for (const GalleryStack& stack : stacks) paths << stack.filePath();
  return paths;
}

void NativeGalleryStore::reveal(const std::vector<GalleryStack>& stacks) { revealFiles(revealPaths(stacks)); }

void NativeGalleryStore::revealFiles(const QStringList& paths) {
  // Only a failure is reported back, as an error banner.
  FileManager::reveal(paths, this, [this](const QString& failure) { showFeedback(GalleryFeedback::Kind::error, failure); });
}

void NativeGalleryStore::notify(GalleryFeedback::Kind kind, const QString& text) { showFeedback(kind, text); }

void NativeGalleryStore::notifyLaunchFailure(const QString& text) { showFeedback(GalleryFeedback::Kind::error, text); }

// Replaces a banner still showing and starts its timer: 6 seconds for an error, 3.5 for the other
// kinds.
void NativeGalleryStore::showFeedback(GalleryFeedback::Kind kind, const QString& text) {
  publish(feedback_, std::optional<GalleryFeedback>(GalleryFeedback(kind, text)), &NativeGalleryStore::feedbackChanged);
  // An older banner's timer finds another id and leaves this one its full time.
  clearFeedbackLater(feedback_->id, kind == GalleryFeedback::Kind::error ? kErrorFeedbackLifetime : kFeedbackLifetime);
}

// If banner A appears at 0 s and B at 2 s, A's timer ends at 3.5 s, finds B's id and does nothing;
// B goes at 5.5 s.
QCoro::Task<> NativeGalleryStore::clearFeedbackLater(QUuid id, Clock::Duration delay) {
  QPointer<NativeGalleryStore> self(this);
  co_await clock_.sleep(delay);
  if (self && feedback_ && feedback_->id == id) publish(feedback_, std::nullopt, &NativeGalleryStore::feedbackChanged);
}

// True means the request was refused and the user has been told, so the caller just returns.
bool NativeGalleryStore::refuseTrashBehindSnapshot() {
  // The snapshot may name files the index no longer knows.
  if (!isShowingSnapshot_) return false;
  showFeedback(GalleryFeedback::Kind::warning, kTrashBehindSnapshot);
  return true;
}

// Without an argument the selection is taken. A list that is given but empty does not fall back to
// the selection; it leads to the hint below.
void NativeGalleryStore::requestTrash(std::optional<std::vector<GalleryStack>> stacks) {
  if (trash_->isTrashing() || refuseTrashBehindSnapshot()) return;
  std::vector<GalleryStack> target = stacks ? std::move(*stacks) : selectedStacks();
  if (target.empty()) {
    showFeedback(GalleryFeedback::Kind::info, QStringLiteral("先选择要移到回收站的照片。"));
    return;
  }
  // Nothing has been asked to move yet; confirmTrash() or cancelTrash() decides what follows.
  trash_->arm(std::move(target));
}

void NativeGalleryStore::cancelTrash() { trash_->cancel(); }

void NativeGalleryStore::confirmTrash() { trash_->confirm(); }

// Skips the confirmation step. True says only that the move was handed over; its outcome arrives
// through the signals connected in the constructor.
bool NativeGalleryStore::trashImmediately(const std::vector<GalleryStack>& stacks) {
  if (stacks.empty() || trash_->isTrashing() || refuseTrashBehindSnapshot()) return false;
  trash_->moveNow(stacks);
  return true;
}

QString NativeGalleryStore::normalizedPath(const QString& path) { return GalleryTrashFlow::normalizedPath(path); }

// Brings the list, selection, totals and paging in line with a finished move without waiting for
// the service.
void NativeGalleryStore::removeFromGalleryAfterTrash(const GalleryTrashFlow::Moved& moved) {
  QSet<QString> ids;
  for (const GalleryStack& stack : moved.stacks) ids.insert(stack.stackId);
  std::vector<GalleryStack> kept;
  kept.reserve(stacks_.size());
  for (const GalleryStack& stack : stacks_) {
    if (!ids.contains(stack.stackId)) kept.push_back(stack);
  }
  publish(stacks_, std::move(kept), &NativeGalleryStore::stacksChanged);
  // subtract() changes the set it is called on, so it works on a copy and publish() still has the
  // old value to replace.
  publish(selectedIDs_, QSet<QString>(selectedIDs_).subtract(ids), &NativeGalleryStore::selectedIDsChanged);

  // The last page's totals may not have counted every stack held: never below 0.
  const auto count = static_cast<qint64>(moved.stacks.size());
  publish(totalStacks_, std::max<qint64>(0, totalStacks_ - count), &NativeGalleryStore::totalStacksChanged);
  publish(libraryTotalStacks_, std::max<qint64>(0, libraryTotalStacks_ - count),
          &NativeGalleryStore::libraryTotalStacksChanged);
  viewTotalStacks_ = std::max<qint64>(0, viewTotalStacks_ - count);
  viewTotalFiles_ = std::max<qint64>(0, viewTotalFiles_ - moved.files);
  publish(totalFiles_, std::max<qint64>(0, totalFiles_ - moved.files), &NativeGalleryStore::totalFilesChanged);
  publish(totalSizeMB_, std::max(0.0, totalSizeMB_ - moved.freedMB), &NativeGalleryStore::totalSizeMBChanged);

  // The offset has to shrink with the list: with 200 held and 3 moved the next page starts at 197.
  // Staying at 200 would skip three stacks once the service's list has closed up too.
  nextOffset_ = static_cast<qint64>(stacks_.size());
  publish(hasMore_, nextOffset_ < totalStacks_, &NativeGalleryStore::hasMoreChanged);
  publish(reloadToken_, reloadToken_ + 1, &NativeGalleryStore::reloadTokenChanged);
  // Saved now, so that a restart before the next refresh does not bring the moved stacks back.
  saveSnapshot();

  // The last scene run's tally follows the library: classified photos that went are not counted.
  const auto classified = std::count_if(moved.stacks.begin(), moved.stacks.end(), [](const GalleryStack& stack) {
    return stack.category && !stack.category->isEmpty() && *stack.category != kUnclassified;
  });
  aiScene_->forgetClassified(static_cast<qint64>(classified));
}

// ---- AI scene run ----

void NativeGalleryStore::startAISceneRefresh() { aiScene_->start(); }
