/*
 * Carries an import through journal, photo library and index, with the journal saved before and
 * after each library write. A run loads the stored journal, hands over index batches left by
 * earlier runs, filters the candidates and then works through them chunk by chunk. Recovery,
 * reconciliation and flushing load the same journal, change it and save it again. All of them hold
 * operation_, while running_ and cancel_ are atomics that other threads can read or set without
 * waiting for it.
 */
#include "ApplePhotoImportCoordinator.h"

#include "applephotos/ApplePhotoImportJournalPersisting.h"
#include "applephotos/ApplePhotoImportingBackend.h"
#include "applephotos/ApplePhotoIndexPersisting.h"

#include <QSet>
#include <QUuid>

#include <algorithm>

using Journal = ApplePhotoImportJournal;
using Status = ApplePhotoImportRunStatus;
using BlockReason = ApplePhotoImportBlockReason;

namespace {

// QSet has no stable order, so the list is sorted to make equal sets give equal journals.
QStringList sorted(const QSet<QString>& set) {
  QStringList list(set.begin(), set.end());
  std::sort(list.begin(), list.end());
  return list;
}

// The default end is the largest size_t and is cut to the list's size. A start at or past the end
// gives an empty list, which is what the last batch of a run relies on.
QStringList pathsOf(const std::vector<ApplePhotoImportCandidate>& candidates, size_t from = 0,
                    size_t to = static_cast<size_t>(-1)) {
  QStringList paths;
  for (size_t i = from; i < std::min(to, candidates.size()); ++i) paths << candidates[i].filePath;
  return paths;
}

// The status a journal ends in once nothing is uncertain or pending any more.
Status settled(const Journal& journal) {
  // The order matters: files left over outrank everything else. A journal saved just before a
  // library write still lists that batch in remainingPaths, so it settles as Cancelled. With
  // nothing left, 3 successes and 1 failure give CompletedWithFailures, and no success at all
  // gives Failed.
  if (!journal.remainingPaths.isEmpty()) return Status::Cancelled;
  if (journal.succeededPaths.isEmpty()) return Status::Failed;
  if (!journal.failures.empty()) return Status::CompletedWithFailures;
  return Status::Completed;
}

}  // namespace

// A chunk size below 1 is raised to 1, because the loop in runLocked advances by it and would
// never end with 0. Without a clock, the current time in whole seconds is used, the precision
// journal dates are stored with.
ApplePhotoImportCoordinator::ApplePhotoImportCoordinator(std::shared_ptr<ApplePhotoImportingBackend> backend,
                                                         std::shared_ptr<ApplePhotoIndexPersisting> indexStore,
                                                         std::shared_ptr<ApplePhotoImportJournalPersisting> journalStore,
                                                         int chunkSize, Now now)
    : backend_(std::move(backend)),
      indexStore_(std::move(indexStore)),
      journalStore_(std::move(journalStore)),
      chunkSize_(std::max(chunkSize, 1)),
      now_(now ? std::move(now) : Now(json::nowInWholeSeconds)) {}

ApplePhotoImportCoordinator::~ApplePhotoImportCoordinator() = default;

std::optional<QString> ApplePhotoImportCoordinator::save(const Journal& journal) { return journalStore_->save(journal); }

ApplePhotoImportCoordinator::RunOutcome ApplePhotoImportCoordinator::run(
    const std::vector<ApplePhotoImportCandidate>& candidates, const QString& label,
    const std::optional<Journal>& priorJournal, const BatchCallback& onBatchCommitted) {
  // The exchange lets one caller through; a second gets its own priorJournal back and touches
  // nothing. The flag is set before the lock is taken, so a run still waiting for a recovery to
  // end already counts as running.
  if (running_.exchange(true)) return {true, std::nullopt, priorJournal, {}};
  std::lock_guard lock(operation_);
  cancel_.store(false);
  // Resets both flags on every way out, exceptions included. It is declared after the lock and so
  // destroyed before it, which means the flags are reset while operation_ is still held.
  struct Ending {
    ApplePhotoImportCoordinator* self;
    ~Ending() {
      self->cancel_.store(false);
      self->running_.store(false);
    }
  } ending{this};
  return runLocked(candidates, label, priorJournal, onBatchCommitted);
}

// Expects operation_ to be held and running_ to be set. Problems come back inside the RunOutcome:
// blockedReason for an uncertain write or unreadable journal, journalWriteError for a failed save.
ApplePhotoImportCoordinator::RunOutcome ApplePhotoImportCoordinator::runLocked(
    const std::vector<ApplePhotoImportCandidate>& candidates, const QString& label,
    const std::optional<Journal>& priorJournal, const BatchCallback& onBatchCommitted) {
  // The stored journal decides first: an unreadable one or one with a write in flight blocks.
  std::optional<Journal> base;
  const ApplePhotoImportJournalLoadResult loaded = journalStore_->loadResult();
  if (const auto* corrupted = std::get_if<ApplePhotoImportJournalCorrupted>(&loaded)) {
    return {false, BlockReason::corruptedJournal(corrupted->reason), std::nullopt, {}};
  }
  if (const auto* stored = std::get_if<Journal>(&loaded)) {
    if (!stored->inFlightBatchPaths.isEmpty()) {
      return {false, BlockReason::uncertainInFlightBatch(stored->inFlightBatchPaths), *stored, {}};
    }
    base = *stored;
  } else {
    base = priorJournal;
  }
  // The caller's copy is checked too, since it can show a write in flight when the stored journal
  // is missing or shows none.
  if (priorJournal && !priorJournal->inFlightBatchPaths.isEmpty()) {
    return {false, BlockReason::uncertainInFlightBatch(priorJournal->inFlightBatchPaths), priorJournal, {}};
  }

  // What earlier runs leave behind: batches still to index, and the files known written.
  std::vector<ApplePhotoPendingIndexBatch> pending = base ? base->pendingIndexBatches : std::vector<ApplePhotoPendingIndexBatch>{};
  if (priorJournal) {
    // Merged by batchID, so a batch listed in both journals is handed to the index once.
    for (const auto& batch : priorJournal->pendingIndexBatches) {
      const bool known = std::any_of(pending.begin(), pending.end(), [&](const auto& b) { return b.batchID == batch.batchID; });
      if (!known) pending.push_back(batch);
    }
  }
  std::optional<QString> indexError = base ? base->indexSyncError : std::nullopt;
  QSet<QString> committed;
  const Journal* sources[] = {base ? &*base : nullptr, priorJournal ? &*priorJournal : nullptr};
  for (const Journal* journal : sources) {
    if (!journal) continue;
    for (const QString& path : journal->confirmedPhotoKitPaths) committed.insert(path);
    for (const QString& path : journal->succeededPaths) committed.insert(path);
  }

  // Old batches go to the index before anything new is written. If that fails the run still goes
  // on, and the batches travel in the new journal to be tried again after the next batch.
  if (!pending.empty()) {
    if (auto error = indexStore_->appendImportedBatches(pending)) {
      indexError = *error;
    } else {
      pending.clear();
      indexError.reset();
    }
  }

  // Repeats go; files already written go too while the index may not know them yet, or when
  // the failures of a known run are retried.
  const bool dropCommitted = !pending.empty() || indexError.has_value() || priorJournal.has_value();
  std::vector<ApplePhotoImportCandidate> kept;
  QSet<QString> seen;
  for (const ApplePhotoImportCandidate& candidate : candidates) {
    // The first candidate with a path wins; later ones are dropped even if their other fields
    // differ.
    if (seen.contains(candidate.filePath)) continue;
    seen.insert(candidate.filePath);
    if (dropCommitted && committed.contains(candidate.filePath)) continue;
    kept.push_back(candidate);
  }
  const size_t n = kept.size();

  // This journal replaces the stored one at the first save, so confirmed paths, pending batches
  // and the index error must be copied over or they would be lost. succeededPaths and failures
  // start empty, so the counts cover this run only.
  Journal journal;
  journal.runID = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
  journal.label = label;
  journal.startedAt = now_();
  journal.updatedAt = journal.startedAt;
  journal.status = Status::Running;
  journal.totalRequested = static_cast<qint64>(n);
  journal.confirmedPhotoKitPaths = sorted(committed);
  journal.pendingIndexBatches = pending;
  journal.indexSyncError = indexError;
  journal.remainingPaths = pathsOf(kept);

  // With nothing to import, a failed save is only noted in the journal, as no library write
  // depends on it.
  if (n == 0) {
    journal.status = journal.hasPendingIndexSync() ? Status::CompletedWithIndexPending : Status::Completed;
    journal.updatedAt = now_();
    if (auto error = save(journal)) journal.journalWriteError = QStringLiteral("保存导入进度账本失败：") + *error;
    return {false, std::nullopt, journal, {}};
  }
  // Without a stored journal a crash could not be told from a run that never began, so the run
  // ends here, before the library is touched.
  if (auto error = save(journal)) {
    journal.status = Status::Failed;
    journal.journalWriteError = QStringLiteral("无法写入本地导入进度账本，已停止导入以防止丢进度或重复写入：") + *error;
    return {false, std::nullopt, journal, {}};
  }

  QStringList runCommitted;
  // Gives the backend a live view of cancel_, so it can ask in the middle of a batch.
  const auto probe = [this] { return cancel_.load(); };
  size_t start = 0;
  while (start < n && !isCancelRequested()) {
    // Ranges are half open: 100 files in chunks of 40 give 0-40, 40-80 and 80-100. The batch IDs
    // end in -b0-40, -b40-80 and -b80-100, and the run's UUID in front keeps them apart from those
    // of other runs.
    const size_t end = std::min(start + static_cast<size_t>(chunkSize_), n);
    const std::vector<ApplePhotoImportCandidate> batch(kept.begin() + static_cast<std::ptrdiff_t>(start),
                                                       kept.begin() + static_cast<std::ptrdiff_t>(end));
    const QString batchID = journal.runID + QStringLiteral("-b%1-%2").arg(start).arg(end);
    const QStringList batchPaths = pathsOf(batch);

    // The batch is on record as in flight before the library sees it.
    Journal inFlight = journal;
    inFlight.inFlightBatchID = batchID;
    inFlight.inFlightBatchPaths = batchPaths;
    inFlight.updatedAt = now_();
    // The mark is saved from a copy. If that fails, the returned journal shows no write in flight,
    // which is right because the backend has not been called for this batch.
    if (auto error = save(inFlight)) {
      journal.status = journal.succeededPaths.isEmpty() ? Status::Failed : Status::Interrupted;
      journal.journalWriteError = QStringLiteral("写入批次前日志失败，已中止后续系统相册写入：") + *error;
      return {false, std::nullopt, journal, runCommitted};
    }
    journal = inFlight;

    const ApplePhotoBatchExecutionResult result = backend_->importBatch(batch, probe);

    const QSet<QString> imported(result.importedPaths.begin(), result.importedPaths.end());
    QSet<QString> failed;
    for (const auto& failure : result.failures) failed.insert(failure.filePath);
    std::vector<ApplePhotoImportCandidate> committedNow;
    QStringList unhandled;
    // Splits the batch by what the backend reported. If A is imported, B failed and C is in
    // neither list, A is committed and C is unhandled, so it stays in remainingPaths. A path in
    // both lists counts as committed.
    for (const ApplePhotoImportCandidate& candidate : batch) {
      if (imported.contains(candidate.filePath)) {
        committedNow.push_back(candidate);
      } else if (!failed.contains(candidate.filePath)) {
        unhandled << candidate.filePath;
      }
    }

    // Clearing the in-flight mark, recording the outcome and queueing the index batch go into one
    // save. A crash after it leaves the batch queued in the journal, where recovery finds it.
    Journal recorded = journal;
    recorded.inFlightBatchID.reset();
    recorded.inFlightBatchPaths.clear();
    for (const auto& candidate : committedNow) {
      recorded.succeededPaths << candidate.filePath;
      runCommitted << candidate.filePath;
      committed.insert(candidate.filePath);
    }
    recorded.confirmedPhotoKitPaths = sorted(committed);
    if (!committedNow.empty()) {
      ApplePhotoPendingIndexBatch pendingBatch{batchID, static_cast<qint64>(committedNow.size()), result.resourceKeys, {}};
      // Keys and paths are appended together, so both lists keep the same order and length.
      for (const auto& candidate : committedNow) {
        pendingBatch.keys << candidate.photoIndexKey();
        pendingBatch.committedPaths << candidate.filePath;
      }
      recorded.pendingIndexBatches.push_back(std::move(pendingBatch));
    }
    recorded.failures.insert(recorded.failures.end(), result.failures.begin(), result.failures.end());
    recorded.remainingPaths = unhandled + pathsOf(kept, end);
    recorded.processedCount = recorded.succeededCount() + recorded.failedCount();
    recorded.updatedAt = now_();

    if (auto error = save(recorded)) {
      // The library may hold the batch while the stored journal still shows it in flight.
      recorded.inFlightBatchID = batchID;
      recorded.inFlightBatchPaths = batchPaths;
      recorded.status = Status::BlockedNeedsReconciliation;
      recorded.journalWriteError =
          QStringLiteral("系统相册已写入本批，但保存进度账本失败，已立即停止后续批次；请先「重新扫描」核对图库以防重复：") + *error;
      // The callback still runs, because these photos were reported as imported even though the
      // journal could not record it.
      if (onBatchCommitted) onBatchCommitted(committedNow, recorded.progress());
      return {false, BlockReason::uncertainInFlightBatch(batchPaths), recorded, runCommitted};
    }
    journal = recorded;

    bool stopAfterCallback = false;
    if (!journal.pendingIndexBatches.empty()) {
      // Hands over every pending batch, including those an earlier attempt left behind. A failure
      // here does not stop the run, as the batches stay in the journal; only a failed save does.
      if (auto indexFailure = indexStore_->appendImportedBatches(journal.pendingIndexBatches)) {
        journal.indexSyncError = *indexFailure;
        journal.updatedAt = now_();
        if (auto error = save(journal)) {
          journal.status = Status::Interrupted;
          journal.journalWriteError = QStringLiteral("记录索引同步错误失败，已停止后续批次：") + *error;
          stopAfterCallback = true;
        }
      } else {
        journal.pendingIndexBatches.clear();
        journal.indexSyncError.reset();
        journal.updatedAt = now_();
        // If this save fails, the stored journal still lists batches the index already has. They
        // are handed over again later under the same batch IDs.
        if (auto error = save(journal)) {
          journal.status = Status::Interrupted;
          journal.journalWriteError = QStringLiteral("索引已同步但更新账本失败，已停止后续批次（重启补刷不会重复计数）：") + *error;
          stopAfterCallback = true;
        }
      }
    }

    if (onBatchCommitted) onBatchCommitted(committedNow, journal.progress());
    // The return waits until here so that the callback hears of the batch before the run stops.
    if (stopAfterCallback) return {false, std::nullopt, journal, runCommitted};
    // Unhandled files mean the backend did not finish the batch, so no further batch is started.
    if (isCancelRequested() || !unhandled.isEmpty()) break;
    start += static_cast<size_t>(chunkSize_);
  }

  // The first match decides. A cancel request counts even when the last batch was completed. A
  // pending index outranks partial failures, and flushInto later turns that status into
  // CompletedWithFailures.
  if (isCancelRequested() || !journal.remainingPaths.isEmpty()) {
    journal.status = Status::Cancelled;
  } else if (journal.succeededPaths.isEmpty() && !journal.failures.empty()) {
    journal.status = Status::Failed;
  } else if (journal.hasPendingIndexSync()) {
    journal.status = Status::CompletedWithIndexPending;
  } else if (!journal.failures.empty()) {
    journal.status = Status::CompletedWithFailures;
  } else {
    journal.status = Status::Completed;
  }
  journal.inFlightBatchID.reset();
  journal.inFlightBatchPaths.clear();
  journal.processedCount = journal.succeededCount() + journal.failedCount();
  journal.updatedAt = now_();
  // If this save fails, the stored copy still says Running, and recoverJournalOnLaunch turns it
  // into Interrupted.
  if (auto error = save(journal)) journal.journalWriteError = QStringLiteral("最终保存导入结果账本失败：") + *error;
  return {false, std::nullopt, journal, runCommitted};
}

// Callers test for a RecoveryState first and answer with it; only otherwise may they take the
// Journal out of the variant.
std::variant<Journal, ApplePhotoImportCoordinator::RecoveryState> ApplePhotoImportCoordinator::loadStored() const {
  const ApplePhotoImportJournalLoadResult loaded = journalStore_->loadResult();
  if (const auto* corrupted = std::get_if<ApplePhotoImportJournalCorrupted>(&loaded)) {
    return RecoveryState{std::nullopt, BlockReason::corruptedJournal(corrupted->reason)};
  }
  if (const auto* stored = std::get_if<Journal>(&loaded)) return *stored;
  return RecoveryState{};
}

// True means the journal was changed and needs saving, not that the index accepted the batches: a
// refusal also returns true, with the new error set and the batches kept.
bool ApplePhotoImportCoordinator::flushInto(Journal& journal) {
  if (journal.pendingIndexBatches.empty()) return false;
  if (auto error = indexStore_->appendImportedBatches(journal.pendingIndexBatches)) {
    journal.indexSyncError = *error;
    return true;
  }
  journal.pendingIndexBatches.clear();
  journal.indexSyncError.reset();
  if (journal.status == Status::CompletedWithIndexPending) {
    journal.status = journal.failures.empty() ? Status::Completed : Status::CompletedWithFailures;
  }
  return true;
}

// The block follows from the in-flight paths alone, not from the status.
ApplePhotoImportCoordinator::RecoveryState ApplePhotoImportCoordinator::stateOf(const Journal& journal) {
  std::optional<BlockReason> block;
  if (!journal.inFlightBatchPaths.isEmpty()) block = BlockReason::uncertainInFlightBatch(journal.inFlightBatchPaths);
  return {journal, block};
}

ApplePhotoImportCoordinator::RecoveryState ApplePhotoImportCoordinator::recoverJournalOnLaunch() {
  std::lock_guard lock(operation_);
  auto loaded = loadStored();
  if (auto* early = std::get_if<RecoveryState>(&loaded)) return *early;
  Journal& journal = std::get<Journal>(loaded);
  bool changed = false;
  if (journal.status == Status::Running) {
    // A run that never finished: settled unless a write was in flight.
    journal.status = journal.inFlightBatchPaths.isEmpty() ? Status::Interrupted : Status::BlockedNeedsReconciliation;
    changed = true;
  }
  // Pending batches hold only files reported as imported, so they can be flushed even while
  // another batch is uncertain.
  if (flushInto(journal)) changed = true;
  if (changed) {
    journal.updatedAt = now_();
    if (auto error = save(journal)) journal.journalWriteError = QStringLiteral("恢复时保存导入账本失败：") + *error;
  }
  return stateOf(journal);
}

// Call it only once the index has been rebuilt from a full scan, because it discards the in-flight
// mark and the pending batches without handing them over. The uncertain paths are not added to
// succeededPaths.
ApplePhotoImportCoordinator::RecoveryState ApplePhotoImportCoordinator::reconcileAfterAuthoritativeRescan() {
  std::lock_guard lock(operation_);
  auto loaded = loadStored();
  if (auto* early = std::get_if<RecoveryState>(&loaded)) {
    // The rescan holds the truth; a failed removal shows up again next time.
    if (early->blockReason) journalStore_->clear();
    return {};
  }
  Journal& journal = std::get<Journal>(loaded);
  // The rebuilt index already holds whatever the library holds.
  journal.inFlightBatchID.reset();
  journal.inFlightBatchPaths.clear();
  journal.pendingIndexBatches.clear();
  journal.indexSyncError.reset();
  journal.journalWriteError.reset();
  // Only the two statuses that waited for a rescan or for the index are worked out anew; others,
  // such as Interrupted, stay as they are.
  if (journal.status == Status::BlockedNeedsReconciliation || journal.status == Status::CompletedWithIndexPending) {
    journal.status = settled(journal);
  }
  journal.updatedAt = now_();
  if (auto error = save(journal)) journal.journalWriteError = QStringLiteral("核对后更新导入账本失败：") + *error;
  return {journal, std::nullopt};
}

ApplePhotoImportCoordinator::RecoveryState ApplePhotoImportCoordinator::flushPendingIndex() {
  std::lock_guard lock(operation_);
  auto loaded = loadStored();
  if (auto* early = std::get_if<RecoveryState>(&loaded)) return *early;
  Journal& journal = std::get<Journal>(loaded);
  // Unlike recovery on launch, this leaves a Running status alone. With no batches pending, only a
  // leftover index error is cleared.
  if (flushInto(journal)) {
    journal.updatedAt = now_();
    if (auto error = save(journal)) journal.journalWriteError = QStringLiteral("保存导入进度记录失败：") + *error;
  } else {
    journal.indexSyncError.reset();
    save(journal);  // nothing depends on it
  }
  return stateOf(journal);
}
