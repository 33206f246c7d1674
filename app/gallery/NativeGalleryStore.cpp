#include "NativeGalleryStore.h"

#include "GalleryPage.h"
#include "GallerySnapshot.h"
#include "GalleryTrashPayload.h"
#include "GalleryTrashResponse.h"

#include "core/Json.h"
#include "core/Paths.h"
#include "core/Settings.h"

#include "platform/FileManager.h"

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QPointer>
#include <QSaveFile>

#include <algorithm>
#include <utility>

using namespace std::chrono_literals;

namespace {

constexpr qint64 kMinGridColumns = 4;
constexpr qint64 kMaxGridColumns = 10;
constexpr qint64 kDefaultGridColumns = 7;
// A snapshot this old no longer stands for the library.
constexpr qint64 kSnapshotMaxAgeMs = 2'592'000'000;  // 30 days
const QString kUnclassified = QStringLiteral("未分类");

constexpr ServiceHttp::Timeout kPageTimeout = 20s;
constexpr ServiceHttp::Timeout kAISceneStartTimeout = 30s;
constexpr ServiceHttp::Timeout kAISceneStatusTimeout = 60s;
constexpr ServiceHttp::Timeout kTrashTimeout = 30s;
constexpr Clock::Duration kFeedbackLifetime = 3500ms;
constexpr Clock::Duration kErrorFeedbackLifetime = 6s;
constexpr Clock::Duration kAISceneAutoStartDelay = 1200ms;
constexpr Clock::Duration kAIScenePollInterval = 650ms;
// Status polls that are not answered with 200 in a row before the run counts as failed; a
// passing error reply must not end the following of a job that still runs.
constexpr int kAISceneFailedPollLimit = 3;

const QString kUnreadableReply = QStringLiteral("未能读取数据，因为它的格式不正确。");
const QString kBadServerResponse = QStringLiteral("服务器响应无效。");
const QString kSnapshotKeptNotice = QStringLiteral("图库仍在准备，已保留上次快照。");
const QString kScreenshotsCategory = QStringLiteral("文档与截屏");
const QString kScreenshotsSource = QStringLiteral("截图");
const QString kTrashBehindSnapshot = QStringLiteral("等待照片引擎连接后再移到废纸篓。");
const QString kTrashFailed = QStringLiteral("移到废纸篓失败：");

// "IMG_1.JPG：<reason>", the way a failed file is named in a banner.
QString failureDetail(const GalleryTrashFailure& failure) {
  return QFileInfo(failure.path).fileName() + QStringLiteral("：") + failure.error;
}

}  // namespace

NativeGalleryStore::NativeGalleryStore(QUrl baseUrl, Clock& clock, QObject* parent)
    : QObject(parent), baseUrl_(std::move(baseUrl)), clock_(clock) {
  Settings& settings = Settings::shared();
  photographyOnly_ = settings.boolValue(kPhotographyOnlyKey, false);
  rawOnly_ = settings.boolValue(kRawOnlyKey, false);
  const qint64 storedColumns = settings.intValue(kGridColumnsKey, 0);
  gridColumns_ = storedColumns >= kMinGridColumns && storedColumns <= kMaxGridColumns ? storedColumns
                                                                                        : kDefaultGridColumns;
  aspectFillMode_ = settings.boolValue(kAspectFillModeKey, true);

  // A folder that cannot be made shows later as a snapshot that cannot be read or written.
  QDir().mkpath(Paths::dataDir());
  snapshotPath_ = Paths::dataDir() + QLatin1Char('/') + kSnapshotFileName;
  loadSnapshot();
}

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

void NativeGalleryStore::setIsBatchSelecting(bool selecting) {
  publish(isBatchSelecting_, selecting, &NativeGalleryStore::isBatchSelectingChanged);
  if (!selecting) publish(selectedIDs_, QSet<QString>(), &NativeGalleryStore::selectedIDsChanged);
}

void NativeGalleryStore::setIsConfirmingTrash(bool confirming) {
  publish(isConfirmingTrash_, confirming, &NativeGalleryStore::isConfirmingTrashChanged);
}

qint64 NativeGalleryStore::unclassifiedCount() const {
  return facets_.categories ? facets_.categories->value(kUnclassified, 0) : 0;
}

NativeStats NativeGalleryStore::snapshotStats() const {
  return NativeStats{totalFiles_,
                     libraryTotalStacks_,
                     totalSizeMB_,
                     aiPending_,
                     facets_.sources.value_or(GalleryFacetsFull::Counts()),
                     facets_.categories.value_or(GalleryFacetsFull::Counts())};
}

QString NativeGalleryStore::statusText() const {
  const QLocale locale;
  if (!query_.isEmpty()) return QStringLiteral("搜索到 %1 组").arg(locale.toString(totalStacks_));
  if (totalStacks_ < 1) return isLoading_ ? QStringLiteral("正在读取图库…") : QStringLiteral("0 组");
  return QStringLiteral("已显示 %1 / %2 组")
      .arg(locale.toString(static_cast<qint64>(stacks_.size())), locale.toString(totalStacks_));
}

QStringList NativeGalleryStore::trashCandidatePaths(const std::vector<GalleryStack>& stacks) {
  QStringList paths;
  QSet<QString> seen;
  const auto take = [&](const QString& path) {
    if (seen.contains(path)) return;
    seen.insert(path);
    paths.append(path);
  };
  for (const GalleryStack& stack : stacks) {
    take(stack.filePath());
    if (!stack.rawInfo || !stack.rawInfo->filePath) continue;
    const QString& rawPath = *stack.rawInfo->filePath;
    if (!rawPath.isEmpty() && rawPath != stack.filePath()) take(rawPath);
  }
  return paths;
}

QString NativeGalleryStore::trashConfirmationTitle(const std::vector<GalleryStack>& pending) {
  return QStringLiteral("将 %1 组照片移到废纸篓？").arg(static_cast<qint64>(pending.size()));
}

QString NativeGalleryStore::trashConfirmationMessage(const std::vector<GalleryStack>& pending) {
  const qint64 files = trashCandidatePaths(pending).size();
  const QString count = files == static_cast<qint64>(pending.size())
                            ? QStringLiteral("%1 个文件").arg(files)
                            : QStringLiteral("%1 个文件（同组的 RAW / JPEG 会一起处理）").arg(files);
  return QStringLiteral("将 %1 移到系统废纸篓。照片仍可从废纸篓恢复，但 Orvane 中的索引会立即移除。").arg(count);
}

void NativeGalleryStore::saveSnapshot() {
  if (stacks_.empty()) {
    QFile::remove(snapshotPath_);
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
  snapshot.savedAt = clock_.wallNow();
  snapshot.filterVersion = GallerySnapshot::kFilterVersion;

  // Written to a temporary file that then replaces the old one; a failed write is
  // dropped, and the next save tries again.
  QSaveFile file(snapshotPath_);
  if (file.open(QIODevice::WriteOnly)) {
    file.write(json::encode(snapshot, json::Keys::Fields));
    file.commit();
  }
  publish(snapshotSavedAt_, std::optional<QDateTime>(snapshot.savedAt), &NativeGalleryStore::snapshotSavedAtChanged);
}

void NativeGalleryStore::loadSnapshot() {
  QFile file(snapshotPath_);
  if (!file.open(QIODevice::ReadOnly)) return;
  const auto snapshot = json::decode<GallerySnapshot>(file.readAll(), json::Keys::Fields);
  if (!snapshot) return;
  // Only a recent gallery of this version, made with the same switches, stands in for the
  // live one; a snapshot from the future is taken as recent.
  if (snapshot->stacks.empty() || snapshot->filterVersion != GallerySnapshot::kFilterVersion ||
      snapshot->photographyOnly.value_or(false) != photographyOnly_ || snapshot->rawOnly.value_or(false) != rawOnly_ ||
      snapshot->savedAt.msecsTo(clock_.wallNow()) >= kSnapshotMaxAgeMs) {
    return;
  }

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

  nextOffset_ = static_cast<qint64>(stacks_.size());
  publish(hasMore_, nextOffset_ < totalStacks_, &NativeGalleryStore::hasMoreChanged);
  publish(isShowingSnapshot_, true, &NativeGalleryStore::isShowingSnapshotChanged);
}

// ---- Paging ----

struct NativeGalleryStore::AISceneJob {
  std::optional<QString> status;
  std::optional<qint64> total;
  std::optional<qint64> processed;
  std::optional<qint64> updated;
  std::optional<qint64> percent;
  std::optional<QString> error;
  std::optional<qint64> available;
  std::optional<qint64> offline;
  std::optional<qint64> remaining;

  template <class F>
  void fields(F& f) {
    f.optional("status", status);
    f.optional("total", total);
    f.optional("processed", processed);
    f.optional("updated", updated);
    f.optional("percent", percent);
    f.optional("error", error);
    f.optional("available", available);
    f.optional("offline", offline);
    f.optional("remaining", remaining);
  }

  bool isActive() const { return status == QStringLiteral("running") || status == QStringLiteral("starting"); }
};

void NativeGalleryStore::loadInitialIfNeeded() {
  if (isLoading_ || hasLoadedLiveData_) return;
  if (!stacks_.empty()) {
    refreshLivePreservingSnapshot();
  } else {
    reload();
  }
}

void NativeGalleryStore::reload() {
  publish(stacks_, std::vector<GalleryStack>(), &NativeGalleryStore::stacksChanged);
  publish(totalStacks_, 0, &NativeGalleryStore::totalStacksChanged);
  publish(libraryTotalStacks_, 0, &NativeGalleryStore::libraryTotalStacksChanged);
  publish(totalFiles_, 0, &NativeGalleryStore::totalFilesChanged);
  publish(totalSizeMB_, 0.0, &NativeGalleryStore::totalSizeMBChanged);
  publish(aiPending_, 0, &NativeGalleryStore::aiPendingChanged);
  publish(photographyHiddenStacks_, 0, &NativeGalleryStore::photographyHiddenStacksChanged);
  nextOffset_ = 0;
  publish(hasMore_, false, &NativeGalleryStore::hasMoreChanged);
  publish(errorMessage_, std::nullopt, &NativeGalleryStore::errorMessageChanged);
  publish(selectedIDs_, QSet<QString>(), &NativeGalleryStore::selectedIDsChanged);
  publish(isLoading_, true, &NativeGalleryStore::isLoadingChanged);
  publish(isShowingSnapshot_, false, &NativeGalleryStore::isShowingSnapshotChanged);
  publish(reloadToken_, reloadToken_ + 1, &NativeGalleryStore::reloadTokenChanged);
  startLoad(true, false, true);
}

void NativeGalleryStore::refreshLivePreservingSnapshot() {
  if (isLoading_) return;
  publish(isLoading_, true, &NativeGalleryStore::isLoadingChanged);
  publish(errorMessage_, std::nullopt, &NativeGalleryStore::errorMessageChanged);
  publish(reloadToken_, reloadToken_ + 1, &NativeGalleryStore::reloadTokenChanged);
  startLoad(true, !stacks_.empty(), true);
}

void NativeGalleryStore::retryFromSnapshot() {
  if (isShowingSnapshot_) {
    refreshLivePreservingSnapshot();
  } else {
    reload();
  }
}

void NativeGalleryStore::loadMore() {
  if (isShowingSnapshot_ || isLoading_ || isLoadingMore_ || !hasMore_) return;
  publish(isLoadingMore_, true, &NativeGalleryStore::isLoadingMoreChanged);
  startLoad(false, false, true);
}

void NativeGalleryStore::refreshVisibleForFilterChange() {
  publish(isLoadingMore_, false, &NativeGalleryStore::isLoadingMoreChanged);
  publish(isLoading_, true, &NativeGalleryStore::isLoadingChanged);
  publish(errorMessage_, std::nullopt, &NativeGalleryStore::errorMessageChanged);
  nextOffset_ = 0;
  publish(hasMore_, false, &NativeGalleryStore::hasMoreChanged);
  startLoad(true, !stacks_.empty(), false);
}

void NativeGalleryStore::startLoad(bool reset, bool preserveVisible, bool keepSnapshotOnEmpty) {
  // An older load still in flight is not stopped: its reply finds a newer generation and
  // is dropped.
  fetchPage(reset, ++generation_, preserveVisible, keepSnapshotOnEmpty);
}

QUrl NativeGalleryStore::requestURL(qint64 offset) const {
  const QString limit = QString::number(kPageSize);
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

QCoro::Task<> NativeGalleryStore::fetchPage(bool reset, quint64 generation, bool preserveVisible,
                                            bool keepSnapshotOnEmpty) {
  QPointer<NativeGalleryStore> self(this);
  const QUrl url = requestURL(reset ? 0 : nextOffset_);
  if (url.isEmpty()) {
    failLoad(GalleryError::badURL(), preserveVisible);
    co_return;
  }
  const ServiceHttp::Timeout timeout = kPageTimeout;
  const HttpReply reply = co_await ServiceHttp::get(url, timeout);
  if (!self || generation != generation_) co_return;
  if (!reply.isHttp()) {
    failLoad(GalleryError::other(reply.errorText), preserveVisible);
  } else if (!reply.isOk()) {
    failLoad(GalleryError::http(reply.status), preserveVisible);
  } else if (const auto page = json::decode<GalleryPage>(reply.body, json::Keys::Wire)) {
    applyPage(*page, reset, preserveVisible, keepSnapshotOnEmpty);
  } else {
    failLoad(GalleryError::other(kUnreadableReply), preserveVisible);
  }
}

void NativeGalleryStore::failLoad(const GalleryError& error, bool preserveVisible) {
  publish(isLoading_, false, &NativeGalleryStore::isLoadingChanged);
  publish(isLoadingMore_, false, &NativeGalleryStore::isLoadingMoreChanged);
  if (!preserveVisible) publish(isShowingSnapshot_, false, &NativeGalleryStore::isShowingSnapshotChanged);
  publish(errorMessage_, std::optional<QString>(friendlyError(error)), &NativeGalleryStore::errorMessageChanged);
}

void NativeGalleryStore::applyPage(const GalleryPage& page, bool reset, bool preserveVisible,
                                   bool keepSnapshotOnEmpty) {
  if (!reset) {
    // Grown in place: copying the whole list on every page is quadratic over a large library.
    stacks_.insert(stacks_.end(), page.stacks.begin(), page.stacks.end());
    emit stacksChanged();
  } else {
    if (preserveVisible && keepSnapshotOnEmpty && page.stacks.empty() && !stacks_.empty()) {
      // The service is still indexing: an empty library would replace a good snapshot.
      publish(isLoading_, false, &NativeGalleryStore::isLoadingChanged);
      publish(errorMessage_, std::optional<QString>(kSnapshotKeptNotice), &NativeGalleryStore::errorMessageChanged);
      return;
    }
    publish(stacks_, page.stacks, &NativeGalleryStore::stacksChanged);
    if (page.stacks.empty()) setIsBatchSelecting(false);
    publish(isShowingSnapshot_, false, &NativeGalleryStore::isShowingSnapshotChanged);
    hasLoadedLiveData_ = true;
    if (preserveVisible) publish(reloadToken_, reloadToken_ + 1, &NativeGalleryStore::reloadTokenChanged);
  }

  const auto held = static_cast<qint64>(stacks_.size());
  publish(totalStacks_, page.totalStacks.value_or(held), &NativeGalleryStore::totalStacksChanged);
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
  if (page.facets) publish(facets_, *page.facets, &NativeGalleryStore::facetsChanged);

  nextOffset_ = held;
  publish(hasMore_, held < totalStacks_, &NativeGalleryStore::hasMoreChanged);
  publish(isLoading_, false, &NativeGalleryStore::isLoadingChanged);
  publish(isLoadingMore_, false, &NativeGalleryStore::isLoadingMoreChanged);
  publish(errorMessage_, std::nullopt, &NativeGalleryStore::errorMessageChanged);

  if (!reset) return;
  saveSnapshot();
  if (!didAutoScheduleAIScene_ && unclassifiedCount() >= 1 && !isAISceneRunning_) {
    didAutoScheduleAIScene_ = true;
    autoStartAIScene();
  }
}

QCoro::Task<> NativeGalleryStore::autoStartAIScene() {
  QPointer<NativeGalleryStore> self(this);
  const Clock::Duration delay = kAISceneAutoStartDelay;
  co_await clock_.sleep(delay);
  if (self && unclassifiedCount() > 0 && !isAISceneRunning_) startAISceneRefresh();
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

void NativeGalleryStore::setFilterMode(GalleryFilterMode mode) {
  if (mode == filterMode_ && query_.isEmpty()) return;
  publish(filterMode_, mode, &NativeGalleryStore::filterModeChanged);
  resetSpecificFilters();
  clearQueryAndSelection();
  refreshVisibleForFilterChange();
}

void NativeGalleryStore::clearAllFilters() {
  resetSpecificFilters();
  clearQueryAndSelection();
  refreshVisibleForFilterChange();
}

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

void NativeGalleryStore::selectChip(const GalleryChip& chip) {
  const FilterSlot slot = filterSlot(filterMode_);
  publish(this->*slot.field, chip.id, slot.changed);
  clearQueryAndSelection();
  refreshVisibleForFilterChange();
}

void NativeGalleryStore::setPhotographyOnly(bool on) {
  if (on == photographyOnly_) return;
  publish(photographyOnly_, on, &NativeGalleryStore::photographyOnlyChanged);
  Settings::shared().setValue(kPhotographyOnlyKey, on);
  if (on) {
    // These filters would show only what the switch hides.
    if (categoryFilter_ == kScreenshotsCategory) publish(categoryFilter_, kAllFilter, &NativeGalleryStore::categoryFilterChanged);
    if (sourceFilter_ == kScreenshotsSource) publish(sourceFilter_, kAllFilter, &NativeGalleryStore::sourceFilterChanged);
  }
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

void NativeGalleryStore::search(const QString& text) {
  publish(query_, text.trimmed(), &NativeGalleryStore::queryChanged);
  reload();
}

void NativeGalleryStore::clearSearch() {
  if (query_.isEmpty()) return;
  publish(query_, QString(), &NativeGalleryStore::queryChanged);
  reload();
}

std::vector<GalleryChip> NativeGalleryStore::chips() const {
  using Entry = std::pair<QString, qint64>;
  std::vector<Entry> entries;
  if (const auto& counts = GalleryFilterModes::facetCounts(filterMode_, facets_)) {
    for (auto it = counts->cbegin(); it != counts->cend(); ++it) {
      if (!it.key().isEmpty()) entries.emplace_back(it.key(), it.value());
    }
  }
  // Largest first; equal counts by name as a file browser orders names ("2" before "10").
  QCollator collator;
  collator.setNumericMode(true);
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  std::stable_sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
    return a.second != b.second ? a.second > b.second : collator.compare(a.first, b.first) < 0;
  });
  if (filterMode_ == GalleryFilterMode::timeline) {
    // Newest year first; names that are no number follow in count order.
    const auto year = [](const QString& name) {
      bool ok = false;
      const qint64 value = name.toLongLong(&ok, 10);
      return ok ? value : -1;
    };
    std::stable_sort(entries.begin(), entries.end(),
                     [&](const Entry& a, const Entry& b) { return year(a.first) > year(b.first); });
  }

  const QString& selected = this->*filterSlot(filterMode_).field;
  QString allLabel;
  switch (filterMode_) {
    case GalleryFilterMode::camera:
      allLabel = QStringLiteral("全部设备");
      break;
    case GalleryFilterMode::timeline:
      allLabel = QStringLiteral("全部时间");
      break;
    case GalleryFilterMode::source:
      allLabel = QStringLiteral("全部来源");
      break;
    case GalleryFilterMode::scene:
      allLabel = QStringLiteral("全部照片");
      break;
  }
  std::vector<GalleryChip> result{{kAllFilter, allLabel, libraryTotalStacks_, selected == kAllFilter}};
  for (const auto& [name, count] : entries) result.push_back({name, name, count, selected == name});
  return result;
}

QUrl NativeGalleryStore::thumbnailURL(const QString& path, qint64 size) const {
  const QUrl url =
      ServiceHttp::endpoint(baseUrl_, QStringLiteral("api/thumbnail"), {{"path", path}, {"size", QString::number(size)}});
  return url.isValid() ? url : QUrl();
}

QString NativeGalleryStore::friendlyError(const GalleryError& error) {
  switch (error.kind) {
    case GalleryError::Kind::badURL:
      return QStringLiteral("图库请求地址无效。");
    case GalleryError::Kind::http:
      return QStringLiteral("本地服务返回 %1，请稍后重试。").arg(error.status);
    case GalleryError::Kind::other:
      break;
  }
  return QStringLiteral("图库加载失败：") + error.description;
}

// ---- Selection and Trash ----

std::vector<GalleryStack> NativeGalleryStore::selectedStacks() const {
  std::vector<GalleryStack> selected;
  for (const GalleryStack& stack : stacks_) {
    if (selectedIDs_.contains(stack.stackId)) selected.push_back(stack);
  }
  return selected;
}

void NativeGalleryStore::toggleSelection(const QString& stackId) {
  QSet<QString> ids = selectedIDs_;
  if (!ids.remove(stackId)) ids.insert(stackId);
  publish(selectedIDs_, std::move(ids), &NativeGalleryStore::selectedIDsChanged);
}

void NativeGalleryStore::setSelection(const QSet<QString>& stackIds) {
  publish(selectedIDs_, stackIds, &NativeGalleryStore::selectedIDsChanged);
}

void NativeGalleryStore::clearSelection() { publish(selectedIDs_, QSet<QString>(), &NativeGalleryStore::selectedIDsChanged); }

void NativeGalleryStore::selectAllVisible() {
  QSet<QString> ids = selectedIDs_;
  for (const GalleryStack& stack : stacks_) ids.insert(stack.stackId);
  publish(selectedIDs_, std::move(ids), &NativeGalleryStore::selectedIDsChanged);
}

QStringList NativeGalleryStore::revealPaths(const std::vector<GalleryStack>& stacks) {
  QStringList paths;
  for (const GalleryStack& stack : stacks) paths << stack.filePath();
  return paths;
}

void NativeGalleryStore::reveal(const std::vector<GalleryStack>& stacks) { FileManager::reveal(revealPaths(stacks)); }

void NativeGalleryStore::notify(GalleryFeedback::Kind kind, const QString& text) { showFeedback(kind, text); }

void NativeGalleryStore::notifyLaunchFailure(const QString& text) { showFeedback(GalleryFeedback::Kind::error, text); }

void NativeGalleryStore::showFeedback(GalleryFeedback::Kind kind, const QString& text) {
  publish(feedback_, std::optional<GalleryFeedback>(GalleryFeedback(kind, text)), &NativeGalleryStore::feedbackChanged);
  // An older banner's timer finds another id and leaves this one its full time.
  clearFeedbackLater(feedback_->id, kind == GalleryFeedback::Kind::error ? kErrorFeedbackLifetime : kFeedbackLifetime);
}

QCoro::Task<> NativeGalleryStore::clearFeedbackLater(QUuid id, Clock::Duration delay) {
  QPointer<NativeGalleryStore> self(this);
  co_await clock_.sleep(delay);
  if (self && feedback_ && feedback_->id == id) publish(feedback_, std::nullopt, &NativeGalleryStore::feedbackChanged);
}

bool NativeGalleryStore::refuseTrashBehindSnapshot() {
  // The snapshot may name files the index no longer knows.
  if (!isShowingSnapshot_) return false;
  showFeedback(GalleryFeedback::Kind::warning, kTrashBehindSnapshot);
  return true;
}

void NativeGalleryStore::requestTrash(std::optional<std::vector<GalleryStack>> stacks) {
  if (isTrashing_ || refuseTrashBehindSnapshot()) return;
  std::vector<GalleryStack> target = stacks ? std::move(*stacks) : selectedStacks();
  if (target.empty()) {
    showFeedback(GalleryFeedback::Kind::info, QStringLiteral("先选择要移到废纸篓的照片。"));
    return;
  }
  pendingTrashStacks_ = std::move(target);
  setIsConfirmingTrash(true);
}

void NativeGalleryStore::cancelTrash() {
  pendingTrashStacks_.clear();
  setIsConfirmingTrash(false);
}

void NativeGalleryStore::confirmTrash() {
  if (pendingTrashStacks_.empty() || isTrashing_) return;
  setIsConfirmingTrash(false);
  performTrash();
}

void NativeGalleryStore::trashImmediately(const std::vector<GalleryStack>& stacks) {
  if (stacks.empty() || isTrashing_ || refuseTrashBehindSnapshot()) return;
  pendingTrashStacks_ = stacks;
  setIsConfirmingTrash(false);
  performTrash();
}

QString NativeGalleryStore::normalizedPath(const QString& path) {
  if (path.isEmpty()) return path;
  // A moved file has no canonical path of its own any more; its folder still has one.
  QString existing = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
  QString rest;
  while (true) {
    const QString canonical = QFileInfo(existing).canonicalFilePath();
    if (!canonical.isEmpty()) return rest.isEmpty() ? canonical : QDir::cleanPath(canonical + QLatin1Char('/') + rest);
    const qsizetype slash = existing.lastIndexOf(QLatin1Char('/'));
    if (slash < 0) return QDir::cleanPath(path);
    const QString name = existing.mid(slash + 1);
    rest = rest.isEmpty() ? name : name + QLatin1Char('/') + rest;
    existing = slash == 0 ? QStringLiteral("/") : existing.left(slash);
  }
}

QCoro::Task<> NativeGalleryStore::performTrash() {
  QPointer<NativeGalleryStore> self(this);
  const std::vector<GalleryStack> stacks = std::exchange(pendingTrashStacks_, {});
  QStringList paths;
  for (const QString& path : trashCandidatePaths(stacks)) {
    if (QFileInfo::exists(path)) paths << path;
  }
  if (paths.isEmpty()) {
    showFeedback(GalleryFeedback::Kind::error, QStringLiteral("无法访问所选文件，请检查完全磁盘访问权限。"));
    co_return;
  }

  publish(isTrashing_, true, &NativeGalleryStore::isTrashingChanged);
  const QUrl url = ServiceHttp::endpoint(baseUrl_, QStringLiteral("api/macos/trash"));
  const QJsonObject body = json::Codec<GalleryTrashPayload>::encode({paths}, json::Keys::Wire).toObject();
  const ServiceHttp::Timeout timeout = kTrashTimeout;
  const HttpReply reply = co_await ServiceHttp::postJson(url, body, timeout);
  if (!self) co_return;

  std::optional<GalleryTrashResponse> response;
  if (!reply.isHttp()) {
    showFeedback(GalleryFeedback::Kind::error, kTrashFailed + friendlyError(GalleryError::other(reply.errorText)));
  } else if (!reply.isOk()) {
    showFeedback(GalleryFeedback::Kind::error, kTrashFailed + friendlyError(GalleryError::http(reply.status)));
  } else if (!(response = json::decode<GalleryTrashResponse>(reply.body, json::Keys::Wire))) {
    showFeedback(GalleryFeedback::Kind::error, kTrashFailed + friendlyError(GalleryError::other(kUnreadableReply)));
  } else {
    QSet<QString> trashed;
    for (const QString& path : response->trashedFiles) trashed.insert(normalizedPath(path));
    // A stack leaves only when its display file went; a RAW twin alone keeps it.
    std::vector<GalleryStack> removed;
    for (const GalleryStack& stack : stacks) {
      if (trashed.contains(normalizedPath(stack.filePath()))) removed.push_back(stack);
    }
    const auto removedCount = static_cast<qint64>(removed.size());
    const auto failedCount = static_cast<qint64>(response->failedFiles.size());
    if (removedCount > 0) {
      const qint64 files = removeFromGalleryAfterTrash(removed, trashed);
      refreshLivePreservingSnapshot();
      if (failedCount == 0) {
        showFeedback(GalleryFeedback::Kind::success,
                     QStringLiteral("已移到废纸篓：%1 组 · %2 个文件").arg(removedCount).arg(files));
      } else {
        showFeedback(GalleryFeedback::Kind::warning, QStringLiteral("已移走 %1 组，%2 个文件失败。").arg(removedCount).arg(failedCount) +
                                                         failureDetail(response->failedFiles.front()));
      }
    } else {
      showFeedback(GalleryFeedback::Kind::error,
                   kTrashFailed + (response->failedFiles.empty() ? QStringLiteral("没有文件被移走")
                                                                 : failureDetail(response->failedFiles.front())));
    }
  }
  publish(isTrashing_, false, &NativeGalleryStore::isTrashingChanged);
}

qint64 NativeGalleryStore::removeFromGalleryAfterTrash(const std::vector<GalleryStack>& removed,
                                                       const QSet<QString>& trashedPaths) {
  QSet<QString> ids;
  // Megabytes per moved file: a RAW file shared by two stacks, or a RAW twin that is the
  // display file itself, is freed once.
  QHash<QString, double> freedMB;
  const auto countFreed = [&](const QString& path, double megabytes) {
    const QString normalized = normalizedPath(path);
    if (trashedPaths.contains(normalized) && !freedMB.contains(normalized)) freedMB.insert(normalized, megabytes);
  };
  for (const GalleryStack& stack : removed) {
    ids.insert(stack.stackId);
    if (stack.displayPhoto.fileSize) countFreed(stack.filePath(), static_cast<double>(*stack.displayPhoto.fileSize) / 1'048'576.0);
    if (stack.rawInfo && stack.rawInfo->filePath && stack.rawInfo->fileSizeMb) {
      countFreed(*stack.rawInfo->filePath, *stack.rawInfo->fileSizeMb);
    }
  }
  double freedTotal = 0;
  for (const double megabytes : std::as_const(freedMB)) freedTotal += megabytes;
  QSet<QString> movedPaths;
  for (const QString& path : trashCandidatePaths(removed)) {
    const QString normalized = normalizedPath(path);
    if (trashedPaths.contains(normalized)) movedPaths.insert(normalized);
  }
  const auto files = static_cast<qint64>(movedPaths.size());

  std::vector<GalleryStack> kept;
  kept.reserve(stacks_.size());
  for (const GalleryStack& stack : stacks_) {
    if (!ids.contains(stack.stackId)) kept.push_back(stack);
  }
  publish(stacks_, std::move(kept), &NativeGalleryStore::stacksChanged);
  publish(selectedIDs_, QSet<QString>(selectedIDs_).subtract(ids), &NativeGalleryStore::selectedIDsChanged);

  // The last page's totals may not have counted every stack held: never below 0.
  const auto count = static_cast<qint64>(removed.size());
  publish(totalStacks_, std::max<qint64>(0, totalStacks_ - count), &NativeGalleryStore::totalStacksChanged);
  publish(libraryTotalStacks_, std::max<qint64>(0, libraryTotalStacks_ - count),
          &NativeGalleryStore::libraryTotalStacksChanged);
  publish(totalFiles_, std::max<qint64>(0, totalFiles_ - files), &NativeGalleryStore::totalFilesChanged);
  publish(totalSizeMB_, std::max(0.0, totalSizeMB_ - freedTotal), &NativeGalleryStore::totalSizeMBChanged);

  nextOffset_ = static_cast<qint64>(stacks_.size());
  publish(hasMore_, nextOffset_ < totalStacks_, &NativeGalleryStore::hasMoreChanged);
  publish(reloadToken_, reloadToken_ + 1, &NativeGalleryStore::reloadTokenChanged);
  saveSnapshot();
  return files;
}

// ---- AI scene run ----

void NativeGalleryStore::startAISceneRefresh() {
  if (isAISceneRunning_) return;
  publish(isAISceneRunning_, true, &NativeGalleryStore::isAISceneRunningChanged);
  publish(aiSceneProgress_, 0.0, &NativeGalleryStore::aiSceneProgressChanged);
  publish(aiSceneUpdated_, 0, &NativeGalleryStore::aiSceneUpdatedChanged);
  publish(aiSceneOffline_, 0, &NativeGalleryStore::aiSceneOfflineChanged);
  publish(aiSceneError_, std::nullopt, &NativeGalleryStore::aiSceneErrorChanged);
  publish(aiSceneMessage_, std::optional<QString>(QStringLiteral("正在读取本机可访问的未分类照片…")),
          &NativeGalleryStore::aiSceneMessageChanged);
  runAIScene();
}

QCoro::Task<> NativeGalleryStore::runAIScene() {
  QPointer<NativeGalleryStore> self(this);
  const QUrl startUrl = ServiceHttp::endpoint(baseUrl_, QStringLiteral("api/ai/apple_refresh"), {{"limit", "0"}});
  const QUrl statusUrl = ServiceHttp::endpoint(baseUrl_, QStringLiteral("api/ai/apple_refresh/status"));
  const ServiceHttp::Timeout startTimeout = kAISceneStartTimeout;
  const ServiceHttp::Timeout statusTimeout = kAISceneStatusTimeout;
  const Clock::Duration pollInterval = kAIScenePollInterval;

  const HttpReply started = co_await ServiceHttp::postEmpty(startUrl, startTimeout);
  if (!self) co_return;
  if (!started.isHttp()) co_return failAIScene(started.errorText);
  if (!started.isOk()) co_return failAIScene(kBadServerResponse);
  std::optional<AISceneJob> job = json::decode<AISceneJob>(started.body, json::Keys::Wire);
  if (!job) co_return failAIScene(kUnreadableReply);

  int failedPolls = 0;
  while (job->isActive()) {
    co_await clock_.sleep(pollInterval);
    if (!self) co_return;
    const HttpReply polled = co_await ServiceHttp::get(statusUrl, statusTimeout);
    if (!self) co_return;
    if (!polled.isHttp()) co_return failAIScene(polled.errorText);
    if (!polled.isOk()) {
      // The job keeps its last known state; only a run of failed polls ends the following.
      if (++failedPolls < kAISceneFailedPollLimit) continue;
      co_return failAIScene(QStringLiteral("服务器响应无效（HTTP %1）。").arg(polled.status));
    }
    failedPolls = 0;
    job = json::decode<AISceneJob>(polled.body, json::Keys::Wire);
    if (!job) co_return failAIScene(kUnreadableReply);
    publishAIScenePoll(*job);
  }
  finishAIScene(*job);
}

void NativeGalleryStore::publishAIScenePoll(const AISceneJob& job) {
  const QLocale locale;
  publish(aiSceneProgress_, std::clamp(static_cast<double>(job.percent.value_or(0)) / 100.0, 0.0, 1.0),
          &NativeGalleryStore::aiSceneProgressChanged);
  publish(aiSceneUpdated_, job.updated.value_or(0), &NativeGalleryStore::aiSceneUpdatedChanged);
  publish(aiSceneOffline_, job.offline.value_or(0), &NativeGalleryStore::aiSceneOfflineChanged);
  const QString message =
      aiSceneOffline_ >= 1 ? QStringLiteral("识别中 · 外接盘未挂载，%1 张原图会先跳过").arg(locale.toString(aiSceneOffline_))
                           : QStringLiteral("识别中 · 已更新 %1 张").arg(locale.toString(aiSceneUpdated_));
  publish(aiSceneMessage_, std::optional<QString>(message), &NativeGalleryStore::aiSceneMessageChanged);
}

void NativeGalleryStore::finishAIScene(const AISceneJob& job) {
  publish(isAISceneRunning_, false, &NativeGalleryStore::isAISceneRunningChanged);
  if (job.status != QStringLiteral("done")) {
    const QString text = job.error.value_or(QStringLiteral("识别中断"));
    publish(aiSceneError_, std::optional<QString>(text), &NativeGalleryStore::aiSceneErrorChanged);
    publish(aiSceneMessage_, std::optional<QString>(text), &NativeGalleryStore::aiSceneMessageChanged);
    return;
  }
  publish(aiSceneProgress_, 1.0, &NativeGalleryStore::aiSceneProgressChanged);
  const QLocale locale;
  const qint64 offline = job.offline.value_or(aiSceneOffline_);
  QString message;
  if (aiSceneUpdated_ >= 5) {
    message = QStringLiteral("已识别 %1 张").arg(locale.toString(aiSceneUpdated_));
  } else if (offline < 1) {
    message = QStringLiteral("本机可读取的未分类照片已检查完");
  } else {
    message = QStringLiteral("本机可读取的照片已检查完；外接盘未挂载，%1 张原图仍待识别").arg(locale.toString(offline));
  }
  publish(aiSceneMessage_, std::optional<QString>(message), &NativeGalleryStore::aiSceneMessageChanged);
  reload();
}

void NativeGalleryStore::failAIScene(const QString& description) {
  publish(isAISceneRunning_, false, &NativeGalleryStore::isAISceneRunningChanged);
  publish(aiSceneError_, std::optional<QString>(description), &NativeGalleryStore::aiSceneErrorChanged);
  publish(aiSceneMessage_, std::optional<QString>(QStringLiteral("识别失败：") + description),
          &NativeGalleryStore::aiSceneMessageChanged);
}
