/*
 * Drives the Photos-gap list through coroutines that ask the local service for status and pages,
 * keep the rows and announce new state with changed(). A refresh reads the status first, then
 * reloads the list from offset 0. The first page seeds both the paged list and the full list, and
 * a second loop then gathers the rest in larger pages for the month and folder groups. Both loops
 * share total_ and listGeneration_, and a reset raises the generation so that older loops stop at
 * their next reply. A library scan writes a new index before status and list are read again.
 */
#include "NativeApplePhotosStore.h"

#include "applephotos/ApplePhotoGrouping.h"
#include "applephotos/ApplePhotoImportCoordinator.h"
#include "applephotos/FileApplePhotoImportJournalStore.h"
#include "applephotos/LiveApplePhotoIndexStore.h"
#include "applephotos/LivePhotoKitImportBackend.h"

#include "core/Settings.h"
#include "photolibrary/SystemPhotoLibrary.h"
#include "photolibrary/SystemSettingsOpener.h"
#include "core/UiLocale.h"
#include "thumbnails/ThumbnailLoader.h"

#include <QPointer>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <algorithm>

using namespace std::chrono_literals;
using photolib::AuthorizationStatus;

namespace {

// The service answers from memory; a minute covers a first comparison over a large index.
constexpr std::chrono::milliseconds kRequestTimeout = 60s;

}  // namespace

// Reads the current access without asking for it. The status comes from the indexer_ member, since
// the parameter has been moved from by then; this works because indexer_ is declared before
// authStatus_.
NativeApplePhotosStore::NativeApplePhotosStore(QUrl baseUrl, PhotoLibraryIndexer indexer,
                                               std::shared_ptr<ApplePhotoImportCoordinator> coordinator, QObject* parent)
    : QObject(parent),
      baseUrl_(std::move(baseUrl)),
      indexer_(std::move(indexer)),
      coordinator_(std::move(coordinator)),
      authStatus_(indexer_.library().authorizationStatus()),
      skipsRAW_(Settings::shared().boolValue(kSkipsRAWKey, false)) {}

NativeApplePhotosStore::~NativeApplePhotosStore() = default;

NativeApplePhotosStore* NativeApplePhotosStore::forProgram(QUrl baseUrl, QObject* parent) {
  const PhotoLibraryIndexer indexer = PhotoLibraryIndexer::forProgram();
  // The backend and the index store get the same indexer that the store scans with, so imports and
  // scans work on one library and one index.
  auto coordinator = std::make_shared<ApplePhotoImportCoordinator>(std::make_shared<LivePhotoKitImportBackend>(indexer),
                                                                   std::make_shared<LiveApplePhotoIndexStore>(indexer),
                                                                   std::make_shared<FileApplePhotoImportJournalStore>());
  // The parent owns the returned store; with a null parent the caller must delete it.
  return new NativeApplePhotosStore(std::move(baseUrl), indexer, std::move(coordinator), parent);
}

// Tests run from the transport outward: no HTTP answer, then a bad status, then a body that did
// not parse. The last text is the fallback, so call this only for a reply already known to have
// failed.
QString NativeApplePhotosStore::failureText(const HttpReply& reply) {
  if (!reply.isHttp()) return reply.errorText.isEmpty() ? QStringLiteral("无法连接本地服务") : reply.errorText;
  if (!reply.isOk()) return QStringLiteral("服务返回 HTTP %1").arg(reply.status);
  return QStringLiteral("无法解析服务的回复");
}

std::vector<ApplePhotoItem> NativeApplePhotosStore::withoutRAW(const std::vector<ApplePhotoItem>& items) {
  std::vector<ApplePhotoItem> kept;
  std::copy_if(items.begin(), items.end(), std::back_inserter(kept), [](const ApplePhotoItem& i) { return !i.isRAWFile(); });
  return kept;
}

// ---- derived values

const std::vector<ApplePhotoItem>& NativeApplePhotosStore::visibleItems() const {
  // With RAW files hidden, the full list is used only once it holds total_ rows; until then the
  // view follows the pages loaded so far. With 300 missing photos and 120 gathered, it shows the
  // non-RAW files among the loaded pages.
  if (!skipsRAW_) return items_;
  return static_cast<qint64>(allItems_.size()) == total_ ? allWithoutRAW_ : loadedWithoutRAW_;
}

bool NativeApplePhotosStore::hasMore() const {
  // pageOffset_ counts rows the service has handed out, duplicates and RAW files included, so it
  // can be compared with total_ where items_.size() could not.
  if (pageOffset_ >= total_) return false;
  if (!skipsRAW_) return true;
  // Once the full list is gathered, visibleItems() already shows each non-RAW file, so further
  // pages would add nothing.
  if (static_cast<qint64>(allItems_.size()) >= total_) return false;
  // An unknown count is an empty optional, which compares unequal to 0, so paging goes on. Only a
  // known count of zero, such as 40 missing photos that are all RAW, ends it early.
  return allImportCount() != 0;
}

// Prefers an exact count from the gathered list and otherwise subtracts the service's RAW count:
// 500 missing with 80 RAW gives 420. Returns none while RAW files are hidden and their number is
// unknown. The floor of 0 covers counts that do not agree with each other.
std::optional<qint64> NativeApplePhotosStore::allImportCount() const {
  if (!skipsRAW_) return total_;
  if (static_cast<qint64>(allItems_.size()) == total_) return static_cast<qint64>(allWithoutRAW_.size());
  if (!missingRawCount_) return std::nullopt;
  return std::max<qint64>(total_ - *missingRawCount_, 0);
}

qint64 NativeApplePhotosStore::importCount(const std::vector<ApplePhotoItem>& items) const {
  return skipsRAW_ ? static_cast<qint64>(withoutRAW(items).size()) : static_cast<qint64>(items.size());
}

qint64 NativeApplePhotosStore::importCount(const ApplePhotoGroup& group) const {
  return skipsRAW_ ? group.count - group.rawCount : group.count;
}

// An undecided or limited access does not count as denied, so neither blocks canStartImport() by
// itself.
bool NativeApplePhotosStore::permissionDenied() const {
  return authStatus_ == AuthorizationStatus::Denied || authStatus_ == AuthorizationStatus::Restricted;
}

// Waits for the background gathering too, because that run ends by replacing the full list and
// rebuilding the groups. A block reason left by the journal's recovery or a scan holds imports
// back until a later one clears it.
bool NativeApplePhotosStore::canStartImport() const {
  return !isImporting_ && !isPreparingPreflight_ && !isScanning_ && !isAnalyzingAll_ && !permissionDenied() &&
         !importBlockReason_;
}

int NativeApplePhotosStore::matchedPercent() const {
  // The divisor is at least 1, so an empty library gives 0 instead of a division by zero. The cast
  // cuts the fraction off: 999 of 1000 shows 99, and 100 appears only when nothing is left
  // unmatched.
  const double percent = static_cast<double>(matchedCount_) / static_cast<double>(std::max<qint64>(localCount_, 1)) * 100.0;
  return std::min(static_cast<int>(percent), 100);
}

QString NativeApplePhotosStore::statusText() const {
  const QLocale locale = UiLocale::locale();
  if (isScanning_) return QStringLiteral("正在读取系统相册 · ") + locale.toString(scanCount_) + QStringLiteral(" 张");
  if (!ready_) return QStringLiteral("等待扫描系统相册");
  return QStringLiteral("本地 ") + locale.toString(localCount_) + QStringLiteral(" 张 · 系统相册之外 ") + locale.toString(total_) +
         QStringLiteral(" 张");
}

QString NativeApplePhotosStore::subtitle() const {
  if (isScanning_) return QStringLiteral("正在读取系统相册索引，不会上传照片");
  if (!ready_) return QStringLiteral("扫描系统相册，找出尚未导入的照片");
  return total_ != 0 ? QStringLiteral("按时间段和文件夹整理未导入的照片") : QStringLiteral("已收录的本地与硬盘照片均已在系统相册中");
}

// Searches the full group lists, not the published first twelve. The pointer points into those
// lists and is invalid after the next rebuildGroups().
const ApplePhotoGroup* NativeApplePhotosStore::group(const QString& id, ApplePhotoGroupMode mode) const {
  const auto& groups = mode == ApplePhotoGroupMode::Month ? allMonthGroups_ : allFolderGroups_;
  const auto found = std::find_if(groups.begin(), groups.end(), [&](const ApplePhotoGroup& g) { return g.id == id; });
  return found == groups.end() ? nullptr : &*found;
}

// ---- state changes

void NativeApplePhotosStore::setSkipsRAW(bool skips) {
  const bool differs = skips != skipsRAW_;
  skipsRAW_ = skips;
  if (differs) {
    Settings::shared().setValue(kSkipsRAWKey, skips);
    ++gridRevision_;
    rebuildGroups();
  }
  emit changed();
  // The pages loaded so far may hold RAW files only, which leaves the view empty after the switch;
  // the next page is then fetched without waiting for a scroll.
  if (differs && visibleItems().empty()) loadMore();
}

// matchedCount_ is set here and not by the list's pages, so it changes only with a status read.
void NativeApplePhotosStore::apply(const ApplePhotosStatus& status) {
  ready_ = status.ready;
  assetCount_ = status.assetCount;
  indexedAt_ = status.indexedAt;
  localCount_ = status.localCount;
  total_ = status.missingCount;
  missingRawCount_ = status.missingRawCount;
  matchedCount_ = status.matchedCount;
  skippedLibrary_ = status.skippedLibrary;
}

void NativeApplePhotosStore::replaceAllItems(std::vector<ApplePhotoItem> items) {
  // The filtered copy must be made before the move empties the source. The two lists are replaced
  // together so that they stay in step.
  allWithoutRAW_ = withoutRAW(items);
  allItems_ = std::move(items);
  ++gridRevision_;
}

// Groups whichever list holds more rows. After a second page, items_ may have 240 rows while the
// full list still has the first 120, so the loaded pages are used until the gathering catches up.
void NativeApplePhotosStore::rebuildGroups() {
  const bool partial = allItems_.size() < items_.size();
  const std::vector<ApplePhotoItem>& source =
      skipsRAW_ ? (partial ? loadedWithoutRAW_ : allWithoutRAW_) : (partial ? items_ : allItems_);
  allMonthGroups_ = ApplePhotoGrouping::months(source);
  allFolderGroups_ = ApplePhotoGrouping::folders(source);
  const auto firstOf = [](const std::vector<ApplePhotoGroup>& all) {
    return std::vector<ApplePhotoGroup>(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(std::min<size_t>(kPublishedGroups, all.size())));
  };
  monthGroups_ = firstOf(allMonthGroups_);
  folderGroups_ = firstOf(allFolderGroups_);
  folderCount_ = static_cast<qint64>(allFolderGroups_.size());
  monthCount_ = static_cast<qint64>(allMonthGroups_.size());
  // Photos without a known month form a group of their own that is not a month. It is looked for
  // only at the end of the list, so this count relies on the grouping placing it last.
  if (!allMonthGroups_.empty() && allMonthGroups_.back().id == QStringLiteral("month:unknown")) --monthCount_;
  ++gridRevision_;
  emit changed();
}

// ---- loading

void NativeApplePhotosStore::loadInitialIfNeeded() {
  if (didLoad_) return;
  // Set before the work starts, so a second call does nothing even while the first is still
  // waiting. Recovery and loading run side by side, as QCoro tasks start at the call and go on
  // after the returned task is dropped.
  didLoad_ = true;
  recoverImportJournalIfNeeded();
  refreshStatusAndList(false);
}

void NativeApplePhotosStore::refreshAll() { refreshStatusAndList(true); }

void NativeApplePhotosStore::loadMore() {
  // A refresh or a scan reloads the list from the start, so a page appended meanwhile would be
  // thrown away.
  if (!hasMore() || isLoadingMore_ || isLoading_ || isScanning_ || isImporting_) return;
  loadMissing(false, false);
}

// Holds isLoading_ across both the status read and the first page, which keeps loadMore() and a
// second refresh out. With no index ready it stops after the status, and the list is left as it
// was.
QCoro::Task<> NativeApplePhotosStore::refreshStatusAndList(bool force) {
  if (isLoading_) co_return;
  isLoading_ = true;
  errorMessage_.reset();
  emit changed();
  QPointer<NativeApplePhotosStore> self(this);
  const std::optional<QString> failure = co_await readStatus();
  // The store may be deleted during a wait, so no member may be touched after a co_await until
  // this guard has been tested.
  if (!self) co_return;
  if (failure) {
    errorMessage_ = QStringLiteral("读取系统相册缺口失败：") + *failure;
    isLoading_ = false;
    emit changed();
    co_return;
  }
  emit changed();
  if (ready_) {
    co_await loadMissing(true, force);
    if (!self) co_return;
  }
  isLoading_ = false;
  emit changed();
}

QCoro::Task<std::optional<QString>> NativeApplePhotosStore::readStatus() {
  QPointer<NativeApplePhotosStore> self(this);
  const auto reply = co_await ServiceHttp::getJson<ApplePhotosStatus>(
      ServiceHttp::endpoint(baseUrl_, QStringLiteral("api/apple/photos/status")), kRequestTimeout);
  if (!reply.value) co_return failureText(reply.http);
  // If the store is gone the status is dropped and none is still returned, so callers must test
  // their own guard before reading success into it.
  if (self) apply(*reply.value);
  co_return std::nullopt;
}

QCoro::Task<JsonReply<ApplePhotosPage>> NativeApplePhotosStore::fetchMissing(int limit, qint64 offset, bool force) {
  const QUrl url = ServiceHttp::endpoint(baseUrl_, QStringLiteral("api/apple/photos/missing"),
                                         {{QStringLiteral("limit"), QString::number(limit)},
                                          {QStringLiteral("offset"), QString::number(offset)},
                                          {QStringLiteral("refresh"), force ? QStringLiteral("true") : QStringLiteral("false")}});
  co_return co_await ServiceHttp::getJson<ApplePhotosPage>(url, kRequestTimeout);
}

// A reset empties the lists and starts at offset 0, even over a load in progress; otherwise one
// more page is appended, if nothing else is loading or importing. The force flag matters only for
// the request at offset 0.
QCoro::Task<> NativeApplePhotosStore::loadMissing(bool reset, bool force) {
  if (reset) {
    // Loops still waiting for a reply compare their saved generation with this one and leave
    // without writing old rows into the new list.
    ++listGeneration_;
    pageOffset_ = 0;
    items_.clear();
    loadedWithoutRAW_.clear();
    replaceAllItems({});
    // A gathering run cut off by the new generation returns without clearing this flag. Left set,
    // it would keep loadAllForGroups() from starting again.
    isAnalyzingAll_ = false;
    rebuildGroups();
  } else if (!hasMore() || isLoadingMore_ || isImporting_) {
    co_return;
  }
  const quint64 generation = listGeneration_;
  isLoadingMore_ = true;
  emit changed();
  QSet<QString> seen;
  for (const ApplePhotoItem& item : items_) seen.insert(item.filePath);
  const size_t visibleBefore = visibleItems().size();
  QPointer<NativeApplePhotosStore> self(this);
  while (true) {
    // The service is asked to refresh for the first page only; pages that follow in the same loop
    // read the result of that refresh.
    const auto reply = co_await fetchMissing(kPageSize, pageOffset_, force && pageOffset_ == 0);
    // A superseded load leaves isLoadingMore_ alone, because the flag now belongs to the load that
    // replaced it.
    if (!self || listGeneration_ != generation) co_return;
    if (!reply.value) {
      errorMessage_ = QStringLiteral("加载缺口照片失败：") + failureText(reply.http);
      isLoadingMore_ = false;
      emit changed();
      co_return;
    }
    const ApplePhotosPage& page = *reply.value;
    ready_ = page.ready;
    total_ = page.total;
    missingRawCount_ = page.missingRawCount;
    localCount_ = page.localCount;
    // The matched count is the status's own: local minus missing leaves out what the service
    // passed over (files inside the photo library's own folder, say).
    assetCount_ = page.assetCount;
    indexedAt_ = page.generatedAt;
    skippedLibrary_ = page.skippedLibrary;
    if (page.items.empty()) {
      // An empty page before the expected end would otherwise be asked for again and again; moving
      // the offset to the total makes hasMore() false.
      pageOffset_ = page.total;
    } else {
      // Advances by the rows received, not the rows kept. A page of 120 with 3 duplicates adds 117
      // items but moves the offset by 120, so the next request does not overlap.
      pageOffset_ += static_cast<qint64>(page.items.size());
      for (const ApplePhotoItem& item : page.items) {
        if (seen.contains(item.filePath)) continue;
        seen.insert(item.filePath);
        if (!item.isRAWFile()) loadedWithoutRAW_.push_back(item);
        items_.push_back(item);
      }
      ++gridRevision_;
    }
    // The first page stands in for the full list, so groups appear at once while the rest is
    // gathered in the background. Later rounds of the loop find allItems_ filled and do not start
    // it again.
    if (reset && allItems_.empty()) {
      replaceAllItems(items_);
      rebuildGroups();
      loadAllForGroups();
    }
    // A run of pages holding RAW files only is passed over while RAW files are hidden.
    if (!(skipsRAW_ && visibleItems().size() == visibleBefore && hasMore())) break;
  }
  isLoadingMore_ = false;
  emit changed();
}

void NativeApplePhotosStore::loadAllForGroups() {
  // A list that fits in the first page is already complete and needs no second run.
  if (isImporting_ || isAnalyzingAll_ || total_ < 1 || static_cast<qint64>(allItems_.size()) >= total_) return;
  loadAllMissing();
}

// Continues from the rows already in allItems_ and publishes the result in one step at the end.
// With 1100 missing and 120 on hand it asks at offsets 120 and 620, receiving 500 and then 480
// rows.
QCoro::Task<> NativeApplePhotosStore::loadAllMissing() {
  if (isAnalyzingAll_ || total_ <= 0) co_return;
  const quint64 generation = listGeneration_;
  isAnalyzingAll_ = true;
  analysisProgress_ = static_cast<qint64>(allItems_.size());
  emit changed();
  std::vector<ApplePhotoItem> gathered = allItems_;
  QSet<QString> seen;
  for (const ApplePhotoItem& item : gathered) seen.insert(item.filePath);
  // If duplicates were dropped earlier, this starts a little too low. That only reads some rows
  // twice, and the seen set discards them.
  qint64 offset = static_cast<qint64>(gathered.size());
  QPointer<NativeApplePhotosStore> self(this);
  while (static_cast<qint64>(gathered.size()) < total_) {
    const auto reply = co_await fetchMissing(kAllPageSize, offset, false);
    // isAnalyzingAll_ is not cleared here: the reset already did so, and a newer run may have set
    // it again.
    if (!self || listGeneration_ != generation) co_return;
    if (!reply.value) {
      errorMessage_ = QStringLiteral("分析缺口分布失败：") + failureText(reply.http);
      // Leaves the loop rather than the method, so the rows gathered so far are still published
      // and the flag is cleared below.
      break;
    }
    total_ = reply.value->total;
    missingRawCount_ = reply.value->missingRawCount;
    // Ends the loop when the service has fewer distinct rows than its total says, since the size
    // test alone would never be met.
    if (reply.value->items.empty()) break;
    for (const ApplePhotoItem& item : reply.value->items) {
      if (seen.contains(item.filePath)) continue;
      seen.insert(item.filePath);
      gathered.push_back(item);
    }
    offset += static_cast<qint64>(reply.value->items.size());
    analysisProgress_ = std::min(reply.value->total, static_cast<qint64>(gathered.size()));
    emit changed();
  }
  analysisProgress_ = static_cast<qint64>(gathered.size());
  replaceAllItems(std::move(gathered));
  isAnalyzingAll_ = false;
  rebuildGroups();
}

// ---- the library scan and the journal

void NativeApplePhotosStore::scanPhotoLibraryTask() { scanPhotoLibrary(); }
void NativeApplePhotosStore::requestAccessAndScan() { scanPhotoLibrary(); }

// Runs in a fixed order: access, manifest, index file, journal, status, list. isScanning_ stays
// set until the list is loaded again, which keeps imports, paging and a second scan out for the
// whole run.
QCoro::Task<> NativeApplePhotosStore::scanPhotoLibrary() {
  // A scan during an import would rewrite the index and the journal behind the run.
  if (isScanning_ || isImporting_) co_return;
  isScanning_ = true;
  scanCount_ = 0;
  errorMessage_.reset();
  notice_.reset();
  emit changed();
  QPointer<NativeApplePhotosStore> self(this);
  // Copies: the scan goes on in worker threads whatever happens to the store.
  PhotoLibraryIndexer indexer = indexer_;
  std::shared_ptr<ApplePhotoImportCoordinator> coordinator = coordinator_;

  const AuthorizationStatus status = co_await indexer.requestAuthorization();
  if (!self) co_return;
  authStatus_ = status;
  if (!photolib::isGranted(status)) {
    isScanning_ = false;
    if (permissionDenied()) errorMessage_ = QStringLiteral("没有系统相册权限。请在「设置 › 权限与数据 › 系统相册权限」中允许 Orvane 访问照片。");
    emit changed();
    co_return;
  }
  // Counts are queued to the store's own thread, as the members may be changed only there. One
  // that arrives after the scan has ended is dropped.
  const auto progress = [self](qint64 count) {
    QMetaObject::invokeMethod(self, [self, count] {
      if (!self || !self->isScanning_) return;
      self->scanCount_ = count;
      emit self->changed();
    }, Qt::QueuedConnection);
  };
  const auto built = co_await indexer.buildManifest(progress);
  if (!self) co_return;
  std::optional<PhotoLibraryIndexerError> failure;
  if (const auto* error = std::get_if<PhotoLibraryIndexerError>(&built)) failure = *error;
  // Written only when the manifest was built; a failure of either step takes the same exit, before
  // the journal is reconciled.
  if (!failure) failure = indexer.writeManifest(std::get<ApplePhotosManifest>(built));
  if (failure) {
    errorMessage_ = QStringLiteral("扫描系统相册失败：") + failure->description();
    isScanning_ = false;
    // Access can change while a scan runs, so it is read again rather than kept from the start.
    authStatus_ = indexer.library().authorizationStatus();
    emit changed();
    co_return;
  }
  const ApplePhotosManifest& manifest = std::get<ApplePhotosManifest>(built);

  // A limited view of the library is no proof of what it holds: an uncertain write stays
  // blocked until a scan that sees everything.
  const bool limited = status == AuthorizationStatus::Limited;
  if (!limited) {
    // Runs off the main thread, and the captured pointer keeps the coordinator alive if the store
    // is deleted meanwhile. It must follow writeManifest(), so that the journal is checked against
    // the new index.
    auto reconciling = QtConcurrent::run([coordinator] { return coordinator->reconcileAfterAuthoritativeRescan(); });
    const ApplePhotoImportCoordinator::RecoveryState state = co_await reconciling;
    if (!self) co_return;
    importBlockReason_ = state.blockReason;
    lastImportJournal_ = state.journal;
  }
  ThumbnailLoader::shared().clearFailures();
  // Pages leave the matched count alone: the status of the index just written brings it (a
  // failed read leaves the last one; the list's own load reports what is wrong).
  co_await readStatus();
  if (!self) co_return;
  // The reset drops rows compared with the old index, and the forced first page asks the service
  // to compare again.
  co_await loadMissing(true, true);
  if (!self) co_return;
  notice_ = QStringLiteral("已扫描 ") + UiLocale::locale().toString(manifest.assetCount) + QStringLiteral(" 张系统相册照片");
  if (limited) *notice_ += QStringLiteral("（受限访问：比对结果不完整）");
  isScanning_ = false;
  authStatus_ = indexer.library().authorizationStatus();
  emit changed();
}

void NativeApplePhotosStore::recoverImportJournalIfNeeded() { recoverImportJournal(); }

void NativeApplePhotosStore::openSystemPhotoSettings() {
  const QUrl url(SystemSettingsOpener::kPhotosPrivacyUrl);
  if (url.isValid()) SystemSettingsOpener::open(url);
}

// Brings back the journal of an earlier run at launch and decides whether its report is shown. The
// work runs on a worker thread with its own hold on the coordinator.
QCoro::Task<> NativeApplePhotosStore::recoverImportJournal() {
  QPointer<NativeApplePhotosStore> self(this);
  std::shared_ptr<ApplePhotoImportCoordinator> coordinator = coordinator_;
  auto recovering = QtConcurrent::run([coordinator] { return coordinator->recoverJournalOnLaunch(); });
  const ApplePhotoImportCoordinator::RecoveryState state = co_await recovering;
  if (!self) co_return;
  importBlockReason_ = state.blockReason;
  lastImportJournal_ = state.journal;
  if (state.blockReason) {
    // A block without a journal has no report to show; the block reason still stops imports.
    showImportReportBanner_ = state.journal.has_value();
  } else if (const auto& journal = state.journal) {
    using Status = ApplePhotoImportRunStatus;
    // A run that ended without failures, pending index entries or uncertain writes raises no
    // banner. The flag is left as it is then, not cleared.
    if (journal->failedCount() >= 1 || journal->hasPendingIndexSync() || journal->hasUncertainInFlight() ||
        journal->status == Status::Cancelled || journal->status == Status::Interrupted ||
        journal->status == Status::BlockedNeedsReconciliation) {
      showImportReportBanner_ = true;
    }
  }
  emit changed();
}
