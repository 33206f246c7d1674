/*
 * Runs the import coordinator from start to end against an in-memory photo library, index and
 * journal, with no file or real library involved. A run cuts its candidates into chunks; each
 * chunk is journaled as in flight, handed to the backend, journaled as pending for the index,
 * handed to the index and journaled once more. The fakes record what reaches them and refuse on
 * demand, so a test can break the chain at a chosen save and check what is returned, what is
 * stored and what later calls make of it. Save numbers matter throughout: save 1 opens the run and
 * each full batch then takes three.
 */
#include "applephotos/ApplePhotoImportCoordinator.h"
#include "applephotos/ApplePhotoImportJournalPersisting.h"
#include "applephotos/ApplePhotoImportingBackend.h"
#include "applephotos/ApplePhotoIndexPersisting.h"

#include <QSet>

#include <QTimeZone>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

using Status = ApplePhotoImportRunStatus;
using Category = ApplePhotoImportFailureCategory;
using Journal = ApplePhotoImportJournal;
using BlockReason = ApplePhotoImportBlockReason;

namespace {

// The same instant on every call. The coordinator gets it as its clock, so time never makes two
// runs of a test differ.
QDateTime fixedNow() { return QDateTime(QDate(2025, 3, 1), QTime(8, 0), Qt::UTC); }

// Commits every file unless told otherwise; its keys name the files.
class FakeBackend : public ApplePhotoImportingBackend {
 public:
  using Handler = std::function<ApplePhotoBatchExecutionResult(const std::vector<ApplePhotoImportCandidate>&, const CancelProbe&)>;
  // While empty, importBatch falls back to commitAll; assigning {} brings that default back in the
  // middle of a test.
  Handler handler;
  // The paths of each batch, in the order the batches arrived. It grows until a test clears it, so
  // counts add up over several runs.
  std::vector<QStringList> batches;

  // The "r:" prefix sets these keys apart from the name|width|height form, which lets a test tell
  // the two kinds apart in a batch's key list.
  static ApplePhotoBatchExecutionResult commitAll(const std::vector<ApplePhotoImportCandidate>& items) {
    ApplePhotoBatchExecutionResult result;
    for (const auto& item : items) {
      result.importedPaths << item.filePath;
      result.resourceKeys << "r:" + item.fileName;
    }
    return result;
  }
  ApplePhotoBatchExecutionResult importBatch(const std::vector<ApplePhotoImportCandidate>& items,
                                             const CancelProbe& isCancelled) override {
    QStringList paths;
    for (const auto& item : items) paths << item.filePath;
    // Recorded before the handler runs, so a handler that looks at batches.size() already counts
    // the batch it is working on.
    batches.push_back(paths);
    return handler ? handler(items, isCancelled) : commitAll(items);
  }
};

// Takes pending batches and remembers their IDs. Because applied is a set, a batch handed over
// twice counts once, while calls keeps each hand-over, refused ones included.
class FakeIndex : public ApplePhotoIndexPersisting {
 public:
  bool failing = false;
  std::vector<std::vector<ApplePhotoPendingIndexBatch>> calls;
  QSet<QString> applied;
  std::optional<QString> appendImportedBatches(const std::vector<ApplePhotoPendingIndexBatch>& batches) override {
    calls.push_back(batches);
    // Refuses after recording the call but before touching applied, so a refused batch leaves no
    // trace among the applied IDs.
    if (failing) return QString("索引写不进去");
    for (const auto& batch : batches) applied.insert(batch.batchID);
    return std::nullopt;
  }
};

// Keeps the journal in memory and can fail chosen saves. stored is what a later load would find,
// and saves is the history of the successful ones, from which tests read the steps of a run.
class MemoryJournal : public ApplePhotoImportJournalPersisting {
 public:
  ApplePhotoImportJournalLoadResult stored = ApplePhotoImportJournalMissing{};
  std::vector<Journal> saves;
  QSet<int> failingSaves;  // 1-based numbers of the saves that fail
  // Counts failed saves too and runs on across calls. A test that wants to number the saves of its
  // next run from 1 has to set it back to 0 first.
  int attempts = 0;
  bool cleared = false;

  ApplePhotoImportJournalLoadResult loadResult() const override { return stored; }
  std::optional<QString> save(const Journal& journal) override {
    // The count goes up before the lookup, so the first save is number 1. A failing save returns
    // before stored changes, and the journal of the last good save stays in place, as after a
    // failed write to disk.
    if (failingSaves.contains(++attempts)) return QString("磁盘已满");
    saves.push_back(journal);
    stored = journal;
    return std::nullopt;
  }
  std::optional<QString> clear() override {
    cleared = true;
    stored = ApplePhotoImportJournalMissing{};
    return std::nullopt;
  }
  // Throws std::bad_variant_access when stored is missing or corrupted, so call it only after a
  // save or after storing a journal by hand.
  const Journal& last() const { return std::get<Journal>(stored); }
};

// Makes files with consecutive numbers beginning at from: candidates(2, 9) gives IMG_0009.JPG and
// IMG_0010.JPG. Ranges that don't overlap give a later run files that an earlier one has not
// written. The 30 and 20 come back in each file's own index key.
std::vector<ApplePhotoImportCandidate> candidates(int count, int from = 0) {
  std::vector<ApplePhotoImportCandidate> list;
  for (int i = from; i < from + count; ++i) {
    const QString name = QString("IMG_%1.JPG").arg(i, 4, 10, QChar('0'));
    list.push_back({"/photos/" + name, name, 100, 30, 20});
  }
  return list;
}

// The file name is whatever follows the last slash, so "/photos/IMG_0010.JPG" gives
// "IMG_0010.JPG".
ApplePhotoImportFailure failure(const QString& path) {
  return {path, path.section('/', -1), Category::UnsupportedFormat, "m", QString("raw"), fixedNow()};
}

class CoordinatorTest : public ::testing::Test {
 protected:
  std::shared_ptr<FakeBackend> backend = std::make_shared<FakeBackend>();
  std::shared_ptr<FakeIndex> index = std::make_shared<FakeIndex>();
  std::shared_ptr<MemoryJournal> journal = std::make_shared<MemoryJournal>();
  // Initialised through make, which reads backend, index and journal. Members are initialised in
  // order of declaration, so this one has to stay below those three.
  std::unique_ptr<ApplePhotoImportCoordinator> coordinator = make(40);

  std::unique_ptr<ApplePhotoImportCoordinator> make(int chunk) {
    return std::make_unique<ApplePhotoImportCoordinator>(backend, index, journal, chunk, fixedNow);
  }
  // Runs with the fixed label "L" and notes, for each progress callback, how many paths it was
  // given and the progress at that moment. callbacks is not emptied between runs.
  ApplePhotoImportCoordinator::RunOutcome run(const std::vector<ApplePhotoImportCandidate>& list,
                                              const std::optional<Journal>& prior = std::nullopt) {
    return coordinator->run(list, "L", prior, [this](const auto& committed, const ApplePhotoImportProgress& progress) {
      callbacks.emplace_back(committed.size(), progress);
    });
  }
  std::vector<std::pair<size_t, ApplePhotoImportProgress>> callbacks;
};

// Follows a run of 95 files in chunks of 40, which makes batches of 40, 40 and 15, and checks each
// save on the way.
TEST_F(CoordinatorTest, WritesJournaledBatchesAndIndexesEach) {
  const auto outcome = run(candidates(95));
  ASSERT_TRUE(outcome.journal);
  const Journal& done = *outcome.journal;
  EXPECT_FALSE(outcome.ignoredAlreadyRunning);
  EXPECT_FALSE(outcome.blockedReason);
  EXPECT_EQ(done.status, Status::Completed);
  // 36 characters is a UUID with hyphens and without braces; equality with its upper-case form
  // rules out lower-case hex digits.
  EXPECT_EQ(done.runID.size(), 36);
  EXPECT_EQ(done.runID, done.runID.toUpper());
  EXPECT_EQ(outcome.committedPaths.size(), 95);
  EXPECT_EQ(done.succeededCount(), 95);
  EXPECT_EQ(done.confirmedPhotoKitPaths.size(), 95);
  EXPECT_TRUE(done.pendingIndexBatches.empty());
  EXPECT_EQ(journal->last(), done);

  ASSERT_EQ(index->calls.size(), 3u);
  QStringList ids;
  for (const auto& call : index->calls) ids << call.front().batchID;
  // A batch ID is the run ID plus the batch's start and end offsets, the end not included. The
  // short last batch therefore ends at 95, not 120, and holds 95 - 80 = 15 files.
  EXPECT_EQ(ids, (QStringList{done.runID + "-b0-40", done.runID + "-b40-80", done.runID + "-b80-95"}));
  const ApplePhotoPendingIndexBatch& last = index->calls[2].front();
  EXPECT_EQ(last.assetCount, 15);
  // The library's keys come first, then the files' own.
  EXPECT_EQ(last.keys.first(), "r:IMG_0080.JPG");
  // The 15 library keys take places 0 to 14, so place 15 holds the first file's own key: the name
  // in lower case, then 30 and 20.
  EXPECT_EQ(last.keys[15], "img_0080.jpg|30|20");
  EXPECT_EQ(last.committedPaths.size(), 15);

  // Opening save, then before, after and after the index for each batch, then the end.
  ASSERT_EQ(journal->saves.size(), 11u);
  // The batch is on record as in flight before the backend is called. If the process ended during
  // the write, this entry would be the sign that its outcome is unknown.
  EXPECT_EQ(journal->saves[1].inFlightBatchID, done.runID + "-b0-40");
  EXPECT_EQ(journal->saves[1].inFlightBatchPaths.size(), 40);
  // One save both clears the in-flight entry and adds the pending index batch, so no stored state
  // lacks both. 95 - 40 = 55 files remain.
  EXPECT_EQ(journal->saves[2].inFlightBatchPaths, QStringList());
  EXPECT_EQ(journal->saves[2].pendingIndexBatches.size(), 1u);
  EXPECT_EQ(journal->saves[2].remainingPaths.size(), 55);
  EXPECT_TRUE(journal->saves[3].pendingIndexBatches.empty());

  ASSERT_EQ(callbacks.size(), 3u);
  EXPECT_EQ(callbacks[1].first, 40u);
  // The callback for the second batch comes after its index step: 80 processed, 80 succeeded, none
  // failed, 15 remaining and no assets waiting for the index.
  EXPECT_EQ(callbacks[1].second, (ApplePhotoImportProgress{"L", 95, 80, 80, 0, 15, 0, std::nullopt}));
}

// A chunk size of 0 is raised to 1, so three files go out as three batches.
TEST_F(CoordinatorTest, ChunkSizeBelowOneIsOne) {
  coordinator = make(0);
  EXPECT_EQ(coordinator->chunkSize(), 1);
  run(candidates(3));
  EXPECT_EQ(backend->batches.size(), 3u);
}

// Three sources decide which candidates are dropped: repeats in the list itself, the stored
// journal while its index work is pending, and the prior journal passed to the run.
TEST_F(CoordinatorTest, FiltersRepeatsAndFilesKnownWritten) {
  auto list = candidates(3);
  list.push_back(list[0]);
  const auto first = run(list);
  EXPECT_EQ(first.journal->totalRequested, 3);

  // The stored run's files are written again when nothing of it is pending: the gap list
  // decides what is missing.
  backend->batches.clear();
  EXPECT_EQ(run(candidates(3)).journal->totalRequested, 3);

  // …but not while its index work is pending.
  Journal pending = journal->last();
  // The pending batch names a single file, yet all three are dropped below, since the stored
  // journal lists all three as written. The index is made to refuse so that the work stays
  // pending.
  pending.pendingIndexBatches = {{"old", 1, {"k"}, {"/photos/IMG_0000.JPG"}}};
  journal->stored = pending;
  index->failing = true;
  EXPECT_EQ(run(candidates(3)).journal->totalRequested, 0);

  // A retry skips what the prior run wrote.
  index->failing = false;
  journal->stored = ApplePhotoImportJournalMissing{};
  Journal prior = pending;
  prior.pendingIndexBatches.clear();
  // Only the succeeded list names the file here. It is skipped all the same, leaving 3 - 1 = 2 to
  // write, and it joins those two among the confirmed paths, which makes 3.
  prior.succeededPaths = {"/photos/IMG_0001.JPG"};
  prior.confirmedPhotoKitPaths = {};
  const auto retried = run(candidates(3), prior);
  EXPECT_EQ(retried.journal->totalRequested, 2);
  EXPECT_EQ(retried.journal->confirmedPhotoKitPaths.size(), 3);
}

// An empty run still writes a finished journal, with one save and no call to the backend. Its
// status can yet depend on index work left by an earlier run.
TEST_F(CoordinatorTest, NothingLeftToWrite) {
  const auto outcome = run({});
  EXPECT_EQ(outcome.journal->status, Status::Completed);
  EXPECT_EQ(outcome.journal->totalRequested, 0);
  EXPECT_TRUE(outcome.committedPaths.isEmpty());
  EXPECT_EQ(journal->saves.size(), 1u);
  EXPECT_TRUE(backend->batches.empty());

  index->failing = true;
  Journal stored = journal->last();
  // The run takes over this pending batch, and since the index refuses it, a run without any files
  // ends with the index pending.
  stored.pendingIndexBatches = {{"b", 1, {}, {}}};
  journal->stored = stored;
  EXPECT_EQ(run({}).journal->status, Status::CompletedWithIndexPending);
}

TEST_F(CoordinatorTest, StopDuringTheSecondBatchKeepsThatBatchAndLeavesTheThird) {
  backend->handler = [this](const auto& items, const auto&) {
    // The batch being written counts already, so the request comes while the second of three
    // batches is in the backend's hands. That batch is still finished, indexed and reported: 80
    // files are committed and 40 remain.
    if (backend->batches.size() == 2) coordinator->requestCancel();
    return FakeBackend::commitAll(items);
  };
  const auto outcome = run(candidates(120));
  const Journal& end = *outcome.journal;
  EXPECT_EQ(end.status, Status::Cancelled);
  EXPECT_EQ(outcome.committedPaths.size(), 80);
  EXPECT_EQ(end.remainingPaths.size(), 40);
  EXPECT_EQ(end.remainingPaths.first(), "/photos/IMG_0080.JPG");
  EXPECT_EQ(callbacks.size(), 2u);
  EXPECT_EQ(journal->last(), end);
  EXPECT_FALSE(coordinator->isCancelRequested());  // cleared when the run ends
  EXPECT_EQ(end.headline(), "已停止导入 · 已处理 80/120（成功 80，失败 0，待处理 40）");
}

// A result that neither commits nor fails some of its items ends the run as cancelled, although
// nobody asked for a stop. Those items return to the front of the remaining list, so the order of
// the files is kept.
TEST_F(CoordinatorTest, UnhandledItemsEndTheRunAtTheHeadOfWhatRemains) {
  backend->handler = [](const auto& items, const auto&) {
    // Leaves the last two items out of the result; a batch needs at least two items for this. Of
    // the first 40 files 38 are committed, so the 2 left over and the 10 not yet sent make 12.
    auto result = FakeBackend::commitAll({items.begin(), items.end() - 2});
    return result;
  };
  const auto outcome = run(candidates(50));
  EXPECT_EQ(outcome.journal->status, Status::Cancelled);
  EXPECT_EQ(backend->batches.size(), 1u);
  EXPECT_EQ(outcome.journal->remainingPaths.size(), 12);
  EXPECT_EQ(outcome.journal->remainingPaths.mid(0, 3),
            (QStringList{"/photos/IMG_0038.JPG", "/photos/IMG_0039.JPG", "/photos/IMG_0040.JPG"}));
}

TEST_F(CoordinatorTest, FailuresAndIndexTroubleDecideTheEnd) {
  // No success at all: failed.
  backend->handler = [](const auto& items, const auto&) {
    ApplePhotoBatchExecutionResult result;
    for (const auto& item : items) result.failures.push_back(failure(item.filePath));
    return result;
  };
  auto outcome = run(candidates(2));
  EXPECT_EQ(outcome.journal->status, Status::Failed);
  EXPECT_EQ(outcome.journal->processedCount, 2);
  EXPECT_TRUE(outcome.journal->pendingIndexBatches.empty());
  EXPECT_EQ(callbacks.size(), 1u);  // called with nothing committed
  EXPECT_TRUE(index->calls.empty());

  // Some of each: completed with failures.
  backend->handler = [](const auto& items, const auto&) {
    // Commits all but the first item and reports that one as failed, so of three files two
    // succeed. The batch must not be empty.
    auto result = FakeBackend::commitAll({items.begin() + 1, items.end()});
    result.failures.push_back(failure(items.front().filePath));
    return result;
  };
  outcome = run(candidates(3, 10));
  EXPECT_EQ(outcome.journal->status, Status::CompletedWithFailures);

  // An index that refuses: the batches wait, later batches still run.
  backend->handler = {};
  index->failing = true;
  // 60 files make two batches. A refusal by the index doesn't hold back the second, so the backend
  // has now seen 1 + 1 + 2 = 4 batches over the three runs.
  outcome = run(candidates(60, 20));
  EXPECT_EQ(outcome.journal->status, Status::CompletedWithIndexPending);
  EXPECT_EQ(outcome.journal->pendingIndexBatches.size(), 2u);
  EXPECT_EQ(outcome.journal->indexSyncError, "索引写不进去");
  EXPECT_EQ(backend->batches.size(), 4u);
  // The second batch hands over both pending batches.
  EXPECT_EQ(index->calls.back().size(), 2u);

  // The next run carries them over first.
  index->failing = false;
  // An empty run is enough to deliver the waiting work. The index then holds three batches: one
  // from the mixed run and the two that had been refused.
  outcome = run({});
  EXPECT_EQ(outcome.journal->status, Status::Completed);
  EXPECT_EQ(index->applied.size(), 3u);
}

// Fails a different save in each part. Where the journal can't be written decides whether nothing,
// one batch, or one batch with its index entry has already happened.
TEST_F(CoordinatorTest, FailedSavesStopTheRunAtTheRightPlace) {
  // Opening save: nothing reaches the library.
  journal->failingSaves = {1};
  auto outcome = run(candidates(3));
  EXPECT_EQ(outcome.journal->status, Status::Failed);
  EXPECT_TRUE(outcome.journal->journalWriteError->startsWith("无法写入本地导入进度账本"));
  EXPECT_EQ(outcome.journal->headline(), "导入已中止（未写入新照片）· 进度账本写入失败");
  EXPECT_TRUE(backend->batches.empty());

  // Before the second batch: the first stays written.
  journal->attempts = 0;
  // Save 1 opens the run and saves 2 to 4 belong to the first batch, so save 5 is the one before
  // the second batch is written. The backend must not see that batch.
  journal->failingSaves = {5};
  outcome = run(candidates(80));
  EXPECT_EQ(outcome.journal->status, Status::Interrupted);
  EXPECT_EQ(outcome.committedPaths.size(), 40);
  EXPECT_TRUE(outcome.journal->journalWriteError->startsWith("写入批次前日志失败"));
  EXPECT_EQ(backend->batches.size(), 1u);

  // After the index step: interrupted after the callback.
  backend->batches.clear();
  journal->attempts = 0;
  // Save 4 would record that the first batch has been indexed. The photos and the index are both
  // up to date by then; only the journal lags behind.
  journal->failingSaves = {4};
  callbacks.clear();
  outcome = run(candidates(80, 100));
  EXPECT_EQ(outcome.journal->status, Status::Interrupted);
  EXPECT_TRUE(outcome.journal->journalWriteError->startsWith("索引已同步但更新账本失败"));
  EXPECT_EQ(callbacks.size(), 1u);
  EXPECT_EQ(backend->batches.size(), 1u);
  // The stored journal still lists the batch; flushing it again changes nothing in the index.
  EXPECT_EQ(journal->last().pendingIndexBatches.size(), 1u);
  journal->failingSaves.clear();
  const auto flushed = coordinator->flushPendingIndex();
  EXPECT_TRUE(flushed.journal->pendingIndexBatches.empty());
  // One batch from the 80-file run before and one from this run. The flush hands the latter over a
  // second time, and the set of IDs doesn't grow.
  EXPECT_EQ(index->applied.size(), 2u);
}

// The library has taken the batch, but the journal can't say so. The stored state still shows it
// in flight, which looks the same as a write that was cut short, so later work has to wait for a
// rescan.
TEST_F(CoordinatorTest, AFailedSaveAfterTheWriteBlocksUntilReconciled) {
  journal->failingSaves = {6};  // after the second batch's write
  const auto outcome = run(candidates(90));
  ASSERT_TRUE(outcome.blockedReason);
  const QStringList secondBatch = [] {
    QStringList paths;
    for (const auto& c : candidates(40, 40)) paths << c.filePath;
    return paths;
  }();
  EXPECT_EQ(*outcome.blockedReason, BlockReason::uncertainInFlightBatch(secondBatch));
  EXPECT_EQ(outcome.journal->status, Status::BlockedNeedsReconciliation);
  // The returned outcome counts the second batch as committed, 40 + 40, and the callback has
  // reported it, but the batch is not passed to the index.
  EXPECT_EQ(outcome.committedPaths.size(), 80);
  EXPECT_EQ(callbacks.size(), 2u);
  EXPECT_EQ(index->calls.size(), 1u);

  // The stored journal shows the batch in flight: everything is refused until a rescan.
  journal->failingSaves.clear();
  // Even a file that has nothing to do with the uncertain batch is refused.
  EXPECT_EQ(run(candidates(1, 500)).blockedReason, BlockReason::uncertainInFlightBatch(secondBatch));
  const auto recovered = coordinator->recoverJournalOnLaunch();
  EXPECT_EQ(recovered.blockReason, BlockReason::uncertainInFlightBatch(secondBatch));
  EXPECT_EQ(recovered.journal->status, Status::BlockedNeedsReconciliation);
  EXPECT_EQ(coordinator->flushPendingIndex().blockReason, BlockReason::uncertainInFlightBatch(secondBatch));

  const auto reconciled = coordinator->reconcileAfterAuthoritativeRescan();
  EXPECT_FALSE(reconciled.blockReason);
  EXPECT_EQ(reconciled.journal->status, Status::Cancelled);  // the third batch never ran
  EXPECT_TRUE(reconciled.journal->inFlightBatchPaths.isEmpty());
  EXPECT_TRUE(reconciled.journal->pendingIndexBatches.empty());
  EXPECT_EQ(run(candidates(1, 500)).journal->status, Status::Completed);

  // A prior journal with a write in flight blocks as well.
  Journal prior = *outcome.journal;
  // The stored journal is a finished one by now, so this block comes from the prior argument
  // alone, and it holds even for an empty list of candidates.
  EXPECT_EQ(run({}, prior).blockedReason, BlockReason::uncertainInFlightBatch(secondBatch));
}

// Goes through the journals a launch can find: running, in flight, finished, finished with index
// work, corrupted and missing.
TEST_F(CoordinatorTest, RecoverySettlesWhatALaunchFinds) {
  Journal left;
  left.status = Status::Running;
  left.succeededPaths = {"/a"};
  left.pendingIndexBatches = {{"b", 1, {"a|1|1"}, {"/a"}}};
  journal->stored = left;
  auto recovered = coordinator->recoverJournalOnLaunch();
  EXPECT_EQ(recovered.journal->status, Status::Interrupted);
  EXPECT_FALSE(recovered.blockReason);
  EXPECT_TRUE(recovered.journal->pendingIndexBatches.empty());
  // The change to interrupted and the cleared index batch go into a single save.
  EXPECT_EQ(journal->saves.size(), 1u);

  // The in-flight paths alone turn the same journal from interrupted into blocked.
  left.inFlightBatchPaths = {"/b"};
  left.inFlightBatchID = "x-b0-1";
  journal->stored = left;
  recovered = coordinator->recoverJournalOnLaunch();
  EXPECT_EQ(recovered.journal->status, Status::BlockedNeedsReconciliation);
  EXPECT_EQ(recovered.blockReason, BlockReason::uncertainInFlightBatch({"/b"}));

  Journal finished;
  finished.status = Status::Completed;
  journal->stored = finished;
  const size_t saves = journal->saves.size();
  EXPECT_EQ(coordinator->recoverJournalOnLaunch().journal, finished);
  // A finished journal with nothing pending is handed back as it is, without another save.
  EXPECT_EQ(journal->saves.size(), saves);

  // Index pending at launch: flushed and settled, or left with the index's error.
  finished.status = Status::CompletedWithIndexPending;
  finished.failures = {failure("/f")};
  finished.pendingIndexBatches = {{"c", 1, {}, {}}};
  journal->stored = finished;
  index->failing = true;
  EXPECT_EQ(coordinator->recoverJournalOnLaunch().journal->indexSyncError, "索引写不进去");
  index->failing = false;
  // Once the index accepts the batch, the status is worked out anew; the one recorded failure
  // makes it completed with failures, not completed.
  EXPECT_EQ(coordinator->recoverJournalOnLaunch().journal->status, Status::CompletedWithFailures);

  journal->stored = ApplePhotoImportJournalCorrupted{"文件为空"};
  EXPECT_EQ(coordinator->recoverJournalOnLaunch(),
            (ApplePhotoImportCoordinator::RecoveryState{std::nullopt, BlockReason::corruptedJournal("文件为空")}));
  EXPECT_EQ(run(candidates(1)).blockedReason, BlockReason::corruptedJournal("文件为空"));
  // There is no journal to settle, so reconciling clears the corrupted one and returns an empty
  // state. Runs are allowed again after that.
  EXPECT_EQ(coordinator->reconcileAfterAuthoritativeRescan(), ApplePhotoImportCoordinator::RecoveryState{});
  EXPECT_TRUE(journal->cleared);
  EXPECT_EQ(run(candidates(1)).journal->status, Status::Completed);

  journal->stored = ApplePhotoImportJournalMissing{};
  EXPECT_EQ(coordinator->recoverJournalOnLaunch(), ApplePhotoImportCoordinator::RecoveryState{});
}

// Checks which status a journal ends in after a rescan or a flush, and what happens when the
// flushed state can't be saved.
TEST_F(CoordinatorTest, ReconciliationAndFlushTransitions) {
  Journal blocked;
  blocked.status = Status::BlockedNeedsReconciliation;
  blocked.inFlightBatchPaths = {"/x"};
  blocked.inFlightBatchID = "r-b0-1";
  blocked.journalWriteError = "e";
  journal->stored = blocked;
  auto reconciled = coordinator->reconcileAfterAuthoritativeRescan();
  // With the in-flight entry gone, the journal has neither successes nor remaining files, so it
  // ends as failed. The old write error goes too, and nothing is sent to the index.
  EXPECT_EQ(reconciled.journal->status, Status::Failed);
  EXPECT_FALSE(reconciled.journal->journalWriteError);
  EXPECT_TRUE(index->calls.empty());

  Journal interrupted;
  interrupted.status = Status::Interrupted;
  interrupted.succeededPaths = {"/a"};
  journal->stored = interrupted;
  EXPECT_EQ(coordinator->reconcileAfterAuthoritativeRescan().journal->status, Status::Interrupted);

  Journal pending;
  pending.status = Status::CompletedWithIndexPending;
  pending.succeededPaths = {"/a"};
  pending.pendingIndexBatches = {{"p", 1, {}, {}}};
  journal->stored = pending;
  index->failing = true;
  EXPECT_EQ(coordinator->flushPendingIndex().journal->indexSyncError, "索引写不进去");
  index->failing = false;
  // Fails the very next save, whatever its number is after the calls above.
  journal->failingSaves = {journal->attempts + 1};
  const auto flushed = coordinator->flushPendingIndex();
  // The returned journal shows the flush as done and carries the save error. The stored one keeps
  // the batch, which is why the next step clears that by hand.
  EXPECT_EQ(flushed.journal->status, Status::Completed);
  EXPECT_TRUE(flushed.journal->journalWriteError->startsWith("保存导入进度记录失败："));

  Journal stale = journal->last();
  stale.pendingIndexBatches.clear();
  // An error text without any batch behind it. Flushing removes it from the returned journal and
  // from the stored one.
  stale.indexSyncError = "old";
  journal->stored = stale;
  EXPECT_FALSE(coordinator->flushPendingIndex().journal->indexSyncError);
  EXPECT_FALSE(journal->last().indexSyncError);
}

// Holds a run inside the backend by means of two promises, so that the other calls certainly
// happen while it is active.
TEST_F(CoordinatorTest, ASecondRunIsRefusedAndRecoveryWaitsForTheRun) {
  std::promise<void> entered;
  std::promise<void> release;
  auto released = release.get_future().share();
  backend->handler = [&](const auto& items, const auto&) {
    // A promise can be set once only, so this run must fit into one batch; a second call here
    // would throw.
    entered.set_value();
    released.wait();
    return FakeBackend::commitAll(items);
  };
  std::future<ApplePhotoImportCoordinator::RunOutcome> first =
      std::async(std::launch::async, [&] { return coordinator->run(candidates(2), "first", std::nullopt, {}); });
  entered.get_future().wait();
  EXPECT_TRUE(coordinator->isRunning());

  Journal prior;
  prior.label = "prior";
  const auto refused = coordinator->run(candidates(2, 9), "second", prior, {});
  EXPECT_TRUE(refused.ignoredAlreadyRunning);
  // The refused call returns the prior journal it was given and doesn't touch the one in use.
  EXPECT_EQ(refused.journal, prior);

  std::future<ApplePhotoImportCoordinator::RecoveryState> recovery =
      std::async(std::launch::async, [&] { return coordinator->recoverJournalOnLaunch(); });
  // Recovery has to be still waiting after 100 ms. The backend must be released before either
  // future is read with get, or the test would wait forever.
  EXPECT_EQ(recovery.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
  release.set_value();
  EXPECT_EQ(first.get().journal->status, Status::Completed);
  // It read the finished run's journal, not the one in flight.
  EXPECT_EQ(recovery.get().journal->status, Status::Completed);
  EXPECT_FALSE(coordinator->isRunning());
}

}  // namespace
