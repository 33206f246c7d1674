// The import flow of NativeApplePhotosStore: preflight, runs through the coordinator, the
// lists trimmed batch by batch, retry, index flush and stop.
#include "NativeApplePhotosStore.h"

#include "applephotos/ApplePhotoImportCoordinator.h"
#include "applephotos/ApplePhotoPreflightBuilder.h"

#include "core/NotificationHub.h"
#include "photolibrary/SystemPhotoLibrary.h"
#include "platform/FileManager.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <algorithm>

using photolib::AuthorizationStatus;

namespace {

void postTaskHint() { NotificationHub::shared().post(Notifications::TaskActivityHint); }

// Built on the calling thread, so that the task in requestImport takes plain candidates along and
// does not reach back into the store's lists.
std::vector<ApplePhotoImportCandidate> candidatesOf(const std::vector<ApplePhotoItem>& items) {
  std::vector<ApplePhotoImportCandidate> candidates;
  candidates.reserve(items.size());
  for (const ApplePhotoItem& item : items) candidates.push_back(item.asImportCandidate());
  return candidates;
}

// Up to two categories, "文件缺失或硬盘离线 3 张 · …", counts without grouping.
QString failureSummary(const ApplePhotoImportJournal& journal) {
  QStringList parts;
  for (const auto& [category, count] : journal.failureCountsByCategory()) {
    if (parts.size() == 2) break;
    parts << title(category) + QLatin1Char(' ') + QString::number(count) + QStringLiteral(" 张");
  }
  return parts.join(QStringLiteral(" · "));
}

// Matches by file path. A path the container does not hold changes nothing, so one set of paths
// can be run over several lists that overlap just in part.
template <class Items>
void removePaths(Items& items, const QSet<QString>& paths) {
  std::erase_if(items, [&](const ApplePhotoItem& item) { return paths.contains(item.filePath); });
}

}  // namespace

// Does nothing, and publishes nothing, when no preflight is waiting. Otherwise the signal lets the
// page close the sheet that showed it.
void NativeApplePhotosStore::clearPendingPreflight() {
  if (!pendingPreflight_) return;
  pendingPreflight_.reset();
  emit changed();
}

// Hides the banner but keeps lastImportJournal_, so the report can still be opened and
// retryFailedImports still has its record.
void NativeApplePhotosStore::dismissImportReport() {
  showImportReportBanner_ = false;
  emit changed();
}

QCoro::Task<> NativeApplePhotosStore::importItems(std::vector<ApplePhotoItem> items, QString label) {
  co_await requestImport(std::move(items), std::move(label));
}

// The group is taken by value because the coroutine suspends: a reference into the store's group
// lists could dangle once those are rebuilt.
QCoro::Task<> NativeApplePhotosStore::importGroup(ApplePhotoGroup group) {
  co_await requestImport(std::move(group.items), group.title);
}

// Loads the rest of the list first when it is shorter than total_, then compares again before it
// asks for the import. With 1200 of 3000 photos loaded it waits for loadAllMissing(); if the list
// then holds 2900, nothing is imported and the user is told to try again.
QCoro::Task<> NativeApplePhotosStore::importAllMissing() {
  if (!canStartImport()) co_return;
  QPointer<NativeApplePhotosStore> self(this);
  if (static_cast<qint64>(allItems_.size()) < total_) {
    co_await loadAllMissing();
    if (!self) co_return;
  }
  // Tested for inequality, not just for too few: a list longer than total_ is turned down as well.
  if (static_cast<qint64>(allItems_.size()) != total_) {
    errorMessage_ = QStringLiteral("尚未载入全部缺口，请重试导入。");
    emit changed();
    co_return;
  }
  co_await requestImport(allItems_, QStringLiteral("全部缺口"));
}

// Checks the photos on a worker thread and then takes one of three ways: nothing eligible ends
// with a notice, a small set without problems runs at once, and the rest waits in
// pendingPreflight_ for the user.
QCoro::Task<> NativeApplePhotosStore::requestImport(std::vector<ApplePhotoItem> items, QString label) {
  if (!canStartImport()) co_return;
  std::vector<ApplePhotoImportCandidate> requested = candidatesOf(items);
  // Read once, so that the notice below speaks of the setting the preflight was built with, even
  // if it is switched while the worker runs.
  const bool skips = skipsRAW_;
  isPreparingPreflight_ = true;
  errorMessage_.reset();
  emit changed();
  QPointer<NativeApplePhotosStore> self(this);
  // The preflight reads every file's attributes: never on the GUI thread.
  auto building = QtConcurrent::run([label, requested = std::move(requested), skips] {
    return ApplePhotoPreflightBuilder::build(label, requested, skips);
  });
  ApplePhotoImportPreflight preflight = co_await building;
  // The store may have been destroyed while the coroutine was suspended. No member may be touched
  // after a co_await before this check.
  if (!self) co_return;
  isPreparingPreflight_ = false;
  if (preflight.eligibleCount < 1) {
    notice_ = skips ? QStringLiteral("当前范围全部为 RAW 照片，已按「跳过 RAW」设置跳过") : QStringLiteral("没有可导入的照片");
    emit changed();
    co_return;
  }
  // 49, not 50: from 50 photos on the user confirms.
  if (preflight.eligibleCount <= 49 && !preflight.mayExceedRootVolume() && preflight.missingFileCount == 0 &&
      preflight.unreadableFileCount == 0) {
    emit changed();
    co_await executeImport(std::move(preflight.candidates), preflight.label, std::nullopt);
    co_return;
  }
  // Nothing is imported yet: the run starts in confirmPendingPreflight() or is dropped in
  // clearPendingPreflight(). Twelve photos of which one file is missing end up here too, although
  // twelve is below the limit.
  pendingPreflight_ = std::move(preflight);
  emit changed();
}

// The preflight is moved out and reset before the signal, so the page finds none pending and
// closes its sheet, and a second confirmation returns at the first line.
void NativeApplePhotosStore::confirmPendingPreflight() {
  if (!pendingPreflight_) return;
  ApplePhotoImportPreflight preflight = std::move(*pendingPreflight_);
  pendingPreflight_.reset();
  emit changed();
  // The task is not awaited. executeImport goes on by itself after this function returns and holds
  // what it needs in its own parameters.
  executeImport(std::move(preflight.candidates), preflight.label, std::nullopt);
}

// Takes one run from authorization to its report. While the coordinator works on its thread,
// applyCommittedBatch trims the lists on the GUI thread; the outcome is read after the run has
// ended. A priorJournal is given for a retry and is handed on to the coordinator.
QCoro::Task<> NativeApplePhotosStore::executeImport(std::vector<ApplePhotoImportCandidate> candidates, QString label,
                                                    std::optional<ApplePhotoImportJournal> priorJournal) {
  if (!canStartImport() || candidates.empty()) co_return;
  // Set before the first suspension, so that flushPendingIndex() stays out while access is still
  // being asked for.
  isImporting_ = true;
  postTaskHint();
  if (isLoadingMore_) {
    // The page in flight belongs to a list the run is about to trim.
    ++listGeneration_;
    isLoadingMore_ = false;
  }
  importCancelRequested_ = false;
  importTotal_ = static_cast<qint64>(candidates.size());
  importedCount_ = importProcessedCount_ = importFailedCount_ = 0;
  importLabel_ = label;
  errorMessage_.reset();
  notice_.reset();
  emit changed();

  QPointer<NativeApplePhotosStore> self(this);
  // Local copies: the coroutine and the worker go on using these even if the store is destroyed in
  // the meantime.
  PhotoLibraryIndexer indexer = indexer_;
  std::shared_ptr<ApplePhotoImportCoordinator> coordinator = coordinator_;
  AuthorizationStatus status = indexer.library().authorizationStatus();
  if (!photolib::isGranted(status)) {
    status = co_await indexer.requestAuthorization();
    if (!self) co_return;
  }
  authStatus_ = status;
  if (!photolib::isGranted(status)) {
    isImporting_ = false;
    errorMessage_ = QStringLiteral("需要允许 Orvane 访问并添加照片到系统相册。");
    emit changed();
    co_return;
  }

  // Each batch reaches the GUI thread as a queued call; calls from one thread keep their order.
  const ApplePhotoImportCoordinator::BatchCallback onBatch = [self](const std::vector<ApplePhotoImportCandidate>& committed,
                                                                    const ApplePhotoImportProgress& progress) {
    // Committed and progress are captured by value, since the queued call runs after the callback
    // has returned and its references are no longer valid.
    QMetaObject::invokeMethod(self, [self, committed, progress] {
      if (self) self->applyCommittedBatch(committed, progress);
    }, Qt::QueuedConnection);
  };
  auto running = QtConcurrent::run([coordinator, candidates = std::move(candidates), label, priorJournal, onBatch] {
    return coordinator->run(candidates, label, priorJournal, onBatch);
  });
  const ApplePhotoImportCoordinator::RunOutcome outcome = co_await running;
  if (!self) co_return;
  isImporting_ = false;
  importCancelRequested_ = false;
  postTaskHint();
  // A reload during the run (an index change) left the groups on a partial list.
  loadAllForGroups();
  // This call ran nothing, so the journal, the banner and the block reason stay as they were.
  if (outcome.ignoredAlreadyRunning) {
    emit changed();
    co_return;
  }
  // Assigned without a condition, so a run that was not blocked clears the reason left by an
  // earlier one.
  importBlockReason_ = outcome.blockedReason;
  if (!outcome.blockedReason) {
    if (outcome.journal) {
      const ApplePhotoImportJournal& journal = *outcome.journal;
      lastImportJournal_ = journal;
      showImportReportBanner_ = true;
      notice_ = journal.headline();
      // One message is shown, the first that applies. A journal with two failed photos and an
      // index error reports the failures.
      if (journal.failedCount() >= 1) {
        errorMessage_ = failureSummary(journal);
      } else if (journal.indexSyncError) {
        errorMessage_ = QStringLiteral("本地索引待同步（已写入照片不会重复导入）：") + *journal.indexSyncError;
      } else if (journal.journalWriteError) {
        errorMessage_ = *journal.journalWriteError;
      }
    }
  } else {
    // A run blocked before it made a journal keeps the earlier one, and the banner is shown if
    // there is one at all.
    if (outcome.journal) lastImportJournal_ = outcome.journal;
    showImportReportBanner_ = lastImportJournal_.has_value();
    errorMessage_ = outcome.blockedReason->message();
  }
  emit changed();
}

// Takes the photos just written out of the store's lists and moves its counts along, so the page
// follows the run without reading the lists again.
void NativeApplePhotosStore::applyCommittedBatch(const std::vector<ApplePhotoImportCandidate>& committed,
                                                 const ApplePhotoImportProgress& progress) {
  // The counters are replaced, not added to: progress carries the sums for the run so far.
  importedCount_ = progress.succeeded;
  importProcessedCount_ = progress.processed;
  importFailedCount_ = progress.failed;
  importTotal_ = progress.total;
  // A batch that wrote nothing still moves the counters, for instance when its photos failed. The
  // lists stay untouched.
  if (committed.empty()) {
    emit changed();
    return;
  }
  QSet<QString> paths;
  qint64 raws = 0;
  for (const ApplePhotoImportCandidate& candidate : committed) {
    paths.insert(candidate.filePath);
    if (candidate.isRAW) ++raws;
  }
  const auto n = static_cast<qint64>(committed.size());
  const size_t before = items_.size();
  removePaths(items_, paths);
  // The offset moves back by the rows that really left items_, not by the size of the batch. With
  // an offset of 200, a batch of 8 of which 5 were in items_ gives 195, so the next page skips no
  // photo.
  pageOffset_ = std::max<qint64>(pageOffset_ - static_cast<qint64>(before - items_.size()), 0);
  removePaths(loadedWithoutRAW_, paths);
  // Corrected where the count is known. An unset value stays unset instead of turning into a zero.
  if (missingRawCount_) missingRawCount_ = std::max<qint64>(*missingRawCount_ - raws, 0);
  // Edited as a copy and handed back through replaceAllItems(), so that allItems_ is replaced in
  // one step.
  std::vector<ApplePhotoItem> rest = allItems_;
  removePaths(rest, paths);
  replaceAllItems(std::move(rest));
  if (handoffScopedItems_) removePaths(*handoffScopedItems_, paths);
  // Here the whole batch counts, whether or not its photos had been loaded into a list.
  total_ = std::max<qint64>(total_ - n, 0);
  assetCount_ += n;
  matchedCount_ += n;
  rebuildGroups();  // publishes
  postTaskHint();
}

// Builds candidates from the failures of the last journal and runs them with that journal as the
// prior one. The request goes straight to executeImport, without a new preflight.
QCoro::Task<> NativeApplePhotosStore::retryFailedImports() {
  if (!canStartImport() || !lastImportJournal_ || lastImportJournal_->failures.empty()) co_return;
  const ApplePhotoImportJournal journal = *lastImportJournal_;
  // Holds pointers into allItems_ and items_. They stay valid because nothing suspends or changes
  // those vectors before the candidates are built. For a path in both lists the entry of allItems_
  // wins.
  QHash<QString, const ApplePhotoItem*> byPath;
  for (const ApplePhotoItem& item : allItems_) byPath.insert(item.filePath, &item);
  for (const ApplePhotoItem& item : items_) {
    if (!byPath.contains(item.filePath)) byPath.insert(item.filePath, &item);
  }
  std::vector<ApplePhotoImportCandidate> candidates;
  for (const ApplePhotoImportFailure& failure : journal.failures) {
    if (const ApplePhotoItem* item = byPath.value(failure.filePath)) {
      candidates.push_back(item->asImportCandidate());
    } else {
      // The file left the lists: what the record says of it is enough to try again.
      ApplePhotoImportCandidate candidate;
      candidate.filePath = failure.filePath;
      candidate.fileName = failure.fileName;
      candidate.isRAW = ApplePhotoItem::hasRAWExtension(failure.filePath);
      candidates.push_back(std::move(candidate));
    }
  }
  co_await executeImport(std::move(candidates), QStringLiteral("重试失败项 · ") + journal.label, journal);
}

// Has the coordinator write the index entries still outstanding, on a worker thread, and then
// takes over its block reason and journal. It stays out of the way of an import or a scan.
QCoro::Task<> NativeApplePhotosStore::flushPendingIndex() {
  if (isImporting_ || isScanning_) co_return;
  QPointer<NativeApplePhotosStore> self(this);
  std::shared_ptr<ApplePhotoImportCoordinator> coordinator = coordinator_;
  auto flushing = QtConcurrent::run([coordinator] { return coordinator->flushPendingIndex(); });
  const ApplePhotoImportCoordinator::RecoveryState state = co_await flushing;
  if (!self) co_return;
  importBlockReason_ = state.blockReason;
  // Replaced even when the state carries no journal, in which case there is nothing left to report
  // or retry.
  lastImportJournal_ = state.journal;
  if (const auto& journal = state.journal) {
    showImportReportBanner_ = true;
    notice_ = journal->headline();
    if (journal->indexSyncError) {
      errorMessage_ = QStringLiteral("本地索引同步失败：") + *journal->indexSyncError;
    } else {
      errorMessage_.reset();
    }
    emit changed();
    // The list is read again once no entry is pending. As long as some are, the page keeps what it
    // shows along with the message.
    if (!journal->hasPendingIndexSync()) co_await refreshStatusAndList(true);
    co_return;
  }
  emit changed();
}

// Asks for a stop and returns at once. isImporting_ stays true until the coordinator's run has
// ended and executeImport clears it.
void NativeApplePhotosStore::cancelImport() {
  if (!isImporting_) return;
  importCancelRequested_ = true;
  coordinator_->requestCancel();
  postTaskHint();
  notice_ = QStringLiteral("正在停止，已写入的照片与索引进度会自动保留");
  emit changed();
}

void NativeApplePhotosStore::reveal(const QString& path) {
  FileManager::reveal({path}, this, [this](const QString& failure) {
    notice_ = failure;
    emit changed();
  });
}
