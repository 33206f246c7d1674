/*
 * Checks the parts that keep and describe an import's state. The journal store writes a journal to
 * a JSON file and reads it back, telling a missing file from one it can't accept. The journal
 * derives its counts, progress and headline from its lists and status, and block reasons turn into
 * messages for the user. The manifest patcher adds pending batches to the library index and
 * remembers their IDs, so handing a batch over again changes nothing.
 */
#include "applephotos/ApplePhotoImportBlockReason.h"
#include "applephotos/ApplePhotosManifestPatcher.h"
#include "applephotos/FileApplePhotoImportJournalStore.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <QTimeZone>

#include <gtest/gtest.h>

using Status = ApplePhotoImportRunStatus;
using Category = ApplePhotoImportFailureCategory;

namespace {

// Whole seconds only, in UTC. The journal's date text has no fraction, so a time with milliseconds
// could not come back equal.
QDateTime at(int second) { return QDateTime(QDate(2025, 3, 1), QTime(8, 15, second), Qt::UTC); }

ApplePhotoImportFailure failure(const QString& path, Category category) {
  return {path, path.section('/', -1), category, "m", std::nullopt, at(1)};
}

// A journal whose numbers agree: b succeeded, c failed and d remains, which makes 3 requested and
// 2 processed. a is confirmed but outside this total. The optional strings stay unset, so tests
// can check that they are left out of the file.
ApplePhotoImportJournal sample() {
  ApplePhotoImportJournal journal;
  journal.runID = "8C1B7A6E-0000-4000-8000-000000000001";
  journal.label = "2024 · 九月";
  journal.startedAt = at(0);
  journal.updatedAt = at(9);
  journal.totalRequested = 3;
  journal.processedCount = 2;
  journal.succeededPaths = {"/p/b.jpg"};
  journal.confirmedPhotoKitPaths = {"/p/a.jpg", "/p/b.jpg"};
  journal.pendingIndexBatches = {{"R-b0-40", 1, {"b.jpg|10|10"}, {"/p/b.jpg"}}};
  journal.failures = {failure("/p/c.jpg", Category::FileMissing)};
  journal.remainingPaths = {"/p/d.jpg"};
  return journal;
}

class JournalFileTest : public ::testing::Test {
 protected:
  QTemporaryDir dir;
  // Neither folder in this path exists at first, so saving has to create them. The path comes from
  // dir, which must therefore be declared above.
  FileApplePhotoImportJournalStore store{dir.filePath("new/folder/apple_photos_import_journal.json")};
  // Replaces the journal file's content with raw bytes. It creates no folders, so a save must have
  // gone before it. The ASSERT leaves only this helper, not the test that calls it.
  void write(const QByteArray& bytes) {
    QFile file(store.filePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  }
};

// A load before any save reports a missing journal, not a corrupted one. After that a journal must
// come back equal in each field, first without and then with its optional strings.
TEST_F(JournalFileTest, SavesSortedPrettyJsonAndReadsItBackEqual) {
  EXPECT_EQ(store.loadResult(), ApplePhotoImportJournalLoadResult(ApplePhotoImportJournalMissing{}));
  const ApplePhotoImportJournal journal = sample();
  ASSERT_EQ(store.save(journal), std::nullopt);  // makes the folders
  EXPECT_EQ(store.loadResult(), ApplePhotoImportJournalLoadResult(journal));

  QFile file(store.filePath());
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray text = file.readAll();
  // Four spaces before the member show the indented layout, which a compact file would not have.
  EXPECT_TRUE(text.contains("\n    \"label\""));
  const QJsonObject object = QJsonDocument::fromJson(text).object();
  // The three optional strings are left out while absent; every other member is there.
  EXPECT_EQ(object.keys(), (QStringList{"confirmedPhotoKitPaths", "failures", "inFlightBatchPaths", "label",
                                        "pendingIndexBatches", "processedCount", "remainingPaths", "runID", "startedAt",
                                        "status", "succeededPaths", "totalRequested", "updatedAt", "version"}));
  EXPECT_EQ(object["startedAt"].toString(), "2025-03-01T08:15:00Z");
  EXPECT_EQ(object["status"].toString(), "running");
  // Keys appear in sorted order in the text itself.
  EXPECT_LT(text.indexOf("\"confirmedPhotoKitPaths\""), text.indexOf("\"version\""));

  // Saves over the existing file, now with the in-flight ID and both error texts set, to show that
  // the optional members survive the round trip too.
  ApplePhotoImportJournal second = journal;
  second.inFlightBatchID = "R-b40-80";
  second.inFlightBatchPaths = {"/p/d.jpg"};
  second.indexSyncError = "x";
  second.journalWriteError = "y";
  second.status = Status::BlockedNeedsReconciliation;
  ASSERT_EQ(store.save(second), std::nullopt);
  EXPECT_EQ(store.loadResult(), ApplePhotoImportJournalLoadResult(second));

  EXPECT_EQ(store.clear(), std::nullopt);
  EXPECT_FALSE(QFile::exists(store.filePath()));
  // Clearing when there is no file counts as success, so a caller needn't check for one first.
  EXPECT_EQ(store.clear(), std::nullopt);
}

// Each damaged file has to load as corrupted, never as missing, because a missing journal would
// let a new import start.
TEST_F(JournalFileTest, UnreadableFilesAreCorruptedWithAReason) {
  ASSERT_EQ(store.save(sample()), std::nullopt);
  write("");
  EXPECT_EQ(store.loadResult(), ApplePhotoImportJournalLoadResult(ApplePhotoImportJournalCorrupted{"文件为空"}));

  QJsonObject object = QJsonDocument::fromJson(FileApplePhotoImportJournalStore::encode(sample())).object();
  // Writes a changed copy of a good journal and tells whether loading calls it corrupted with a
  // reason. Each caller alters one member, so that member alone explains the result.
  const auto corruptedBy = [&](QJsonObject changed) {
    write(QJsonDocument(changed).toJson());
    const auto result = store.loadResult();
    const auto* corrupted = std::get_if<ApplePhotoImportJournalCorrupted>(&result);
    return corrupted && !corrupted->reason.isEmpty();
  };
  QJsonObject noRemaining = object;
  noRemaining.remove("remainingPaths");
  EXPECT_TRUE(corruptedBy(noRemaining));
  QJsonObject unknownStatus = object;
  unknownStatus["status"] = "paused";
  EXPECT_TRUE(corruptedBy(unknownStatus));
  QJsonObject otherDate = object;
  // The same instant as in the sample, written with milliseconds. It is refused, as dates are
  // accepted only in the form the store writes.
  otherDate["updatedAt"] = "2025-03-01T08:15:09.000Z";
  EXPECT_TRUE(corruptedBy(otherDate));
  QJsonObject wrongType = object;
  // A number held in a string is not converted, even though "2" would read as a valid count.
  wrongType["processedCount"] = "2";
  EXPECT_TRUE(corruptedBy(wrongType));
  write("{\"version\": 2, ");
  EXPECT_TRUE(std::holds_alternative<ApplePhotoImportJournalCorrupted>(store.loadResult()));

  // The version plays no part in reading.
  QJsonObject first = object;
  first["version"] = 1;
  write(QJsonDocument(first).toJson());
  ApplePhotoImportJournal old = sample();
  // The version is kept as it was read, not raised on loading, so the expected journal must carry
  // 1 as well.
  old.version = 1;
  EXPECT_EQ(store.loadResult(), ApplePhotoImportJournalLoadResult(old));
}

TEST(JournalValuesTest, DerivedCounts) {
  ApplePhotoImportJournal journal = sample();
  // The sum follows each batch's asset count, 3 + 0 + 40 = 43, and not the keys or paths, which
  // are empty here.
  journal.pendingIndexBatches = {{"a", 3, {}, {}}, {"b", 0, {}, {}}, {"c", 40, {}, {}}};
  EXPECT_EQ(journal.pendingIndexAssetCount(), 43);
  journal.pendingIndexBatches.clear();
  EXPECT_FALSE(journal.hasPendingIndexSync());
  // An error text alone marks the index as out of step, even when no batch is waiting.
  journal.indexSyncError = "e";
  EXPECT_TRUE(journal.hasPendingIndexSync());

  journal.failures = {failure("/1", Category::PhotoKitError), failure("/2", Category::FileMissing),
                      failure("/3", Category::PhotoKitError)};
  // File missing comes first although a PhotoKit error heads the list and there are more of those.
  // The order thus follows neither first appearance nor size.
  const std::vector<std::pair<Category, qint64>> counts{{Category::FileMissing, 1}, {Category::PhotoKitError, 2}};
  EXPECT_EQ(journal.failureCountsByCategory(), counts);
  const ApplePhotoImportProgress progress = journal.progress();
  // Requested 3 and processed 2 are taken over from the journal's own fields and not worked out
  // again, so they stay put although the list now has 3 failures. Succeeded and remaining, 1 each,
  // come from the lengths of their lists.
  EXPECT_EQ(progress, (ApplePhotoImportProgress{journal.label, 3, 2, 1, 3, 1, 0, QString("e")}));
}

TEST(JournalValuesTest, Headlines) {
  // Builds a journal from four counts, with invented paths. Processed is succeeded plus failed and
  // the total adds the remaining ones; files in flight stay outside both, as in the interrupted
  // case with 12, 3 and 40.
  const auto journal = [](Status status, int succeeded, int failed, int remaining, int inFlight) {
    ApplePhotoImportJournal made;
    made.status = status;
    made.label = "L";
    for (int i = 0; i < succeeded; ++i) made.succeededPaths << QString("/s%1").arg(i);
    for (int i = 0; i < failed; ++i) made.failures.push_back(failure(QString("/f%1").arg(i), Category::FileMissing));
    for (int i = 0; i < remaining; ++i) made.remainingPaths << QString("/r%1").arg(i);
    for (int i = 0; i < inFlight; ++i) made.inFlightBatchPaths << QString("/i%1").arg(i);
    made.processedCount = succeeded + failed;
    made.totalRequested = succeeded + failed + remaining;
    return made;
  };
  ApplePhotoImportJournal failedByJournal = journal(Status::Failed, 0, 0, 0, 0);
  failedByJournal.journalWriteError = "disk";
  ApplePhotoImportJournal failedEmptyError = failedByJournal;
  // An empty error text is treated like none: the headline falls back to the plain counts and
  // doesn't blame the journal.
  failedEmptyError.journalWriteError = "";
  ApplePhotoImportJournal cancelledPending = journal(Status::Cancelled, 1, 1, 2, 0);
  cancelledPending.indexSyncError = "e";
  // The cases also pin small differences in form. The completed headline groups digits, 1,234,
  // while the blocked one shows 1234. An interrupted run leaves out the failed, remaining or
  // in-flight part when its count is zero.
  const struct {
    ApplePhotoImportJournal journal;
    QString headline;
  } cases[] = {
      {journal(Status::Running, 2, 1, 3, 0), "正在导入 L · 已处理 3/6（成功 2，失败 1）"},
      {journal(Status::Completed, 1234, 0, 0, 0), "已完成导入 · 成功 1,234 张"},
      {journal(Status::CompletedWithFailures, 5, 2, 0, 0), "部分导入成功 · 成功 5 张，失败 2 张"},
      {journal(Status::CompletedWithIndexPending, 5, 2, 0, 0), "已写入系统相册 5 张，2 张失败 · 本地索引同步失败待重试"},
      {journal(Status::CompletedWithIndexPending, 5, 0, 0, 0), "已写入系统相册 5 张 · 本地索引同步失败待重试"},
      {journal(Status::Cancelled, 1, 1, 2, 0), "已停止导入 · 已处理 2/4（成功 1，失败 1，待处理 2）"},
      {cancelledPending, "已停止导入 · 已处理 2/4（成功 1，失败 1，待处理 2） · 本地索引待同步"},
      {failedByJournal, "导入已中止（未写入新照片）· 进度账本写入失败"},
      {failedEmptyError, "导入未成功 · 0 张成功，0 张失败"},
      {journal(Status::Failed, 0, 2, 0, 0), "导入未成功 · 0 张成功，2 张失败"},
      {journal(Status::Interrupted, 12, 0, 3, 40), "导入中断 · 已确认写入 12 张，未处理 3 张，另有 40 张需重扫核对"},
      {journal(Status::Interrupted, 1, 2, 0, 0), "导入中断 · 已确认写入 1 张，失败 2 张"},
      {journal(Status::BlockedNeedsReconciliation, 0, 0, 0, 1234), "已阻断新导入 · 上次有 1234 张写入状态未确认，请先「重新扫描」核对图库"},
      {journal(Status::BlockedNeedsReconciliation, 0, 0, 0, 0), "已阻断新导入 · 本地进度账本需核对恢复，请先「重新扫描」图库"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.journal.headline(), c.headline);

  // 1234 copies of one path: the message goes by the length of the list, not by distinct paths,
  // and prints the number without grouping.
  EXPECT_EQ(ApplePhotoImportBlockReason::uncertainInFlightBatch(QStringList(1234, "/p")).message(),
            "上次导入中断时有 1234 张正处于系统相册写入事务中，无法确认是否已落库。为防止重复导入，已阻断新写入，请先点击「重新扫描」只读核对系统相册。");
  EXPECT_EQ(ApplePhotoImportBlockReason::corruptedJournal("文件为空").message(),
            "本地导入进度账本已损坏（文件为空）。为防止重复导入已阻断新写入，请先点击「重新扫描」只读核对系统相册以安全恢复。");
}

// Applying a batch must have its effect once, because a flush may hand over batches that the index
// has already taken.
TEST(ManifestPatcherTest, AddsEachBatchOnce) {
  ApplePhotosManifest manifest{1, "2025-01-01T00:00:00.000Z", 10, {"k2"}, std::nullopt};
  const ApplePhotoPendingIndexBatch b1{"b1", 3, {"k1", "k2", "k1", ""}, {"/x"}};
  const auto once = ApplePhotosManifestPatcher::apply({b1, b1}, manifest, "T1");
  EXPECT_EQ(once.newlyAppliedBatchCount, 1);
  // The second b1 in the same call is skipped. The count grows by the batch's own 3, from 10 to
  // 13, not by the number of new keys. k2 is already known, the repeated k1 goes in once and the
  // empty key is dropped.
  EXPECT_EQ(once.updated, (ApplePhotosManifest{1, "T1", 13, {"k2", "k1"}, QStringList{"b1"}}));

  const auto again = ApplePhotosManifestPatcher::apply({b1}, once.updated, "T2");
  EXPECT_EQ(again.newlyAppliedBatchCount, 0);
  // Nothing new was applied, so even the time stays at T1.
  EXPECT_EQ(again.updated, once.updated);

  const auto odd = ApplePhotosManifestPatcher::apply({{"", 5, {"k9"}, {}}, {"neg", -4, {"k8"}, {}}}, manifest, "T3");
  EXPECT_EQ(odd.newlyAppliedBatchCount, 1);
  // The batch without an ID is skipped entirely, so k9 and its 5 assets are missing. The negative
  // count adds 0 and leaves 10, yet that batch's key and ID are recorded.
  EXPECT_EQ(odd.updated, (ApplePhotosManifest{1, "T3", 10, {"k2", "k8"}, QStringList{"neg"}}));

  manifest.appliedBatchIDs = QStringList{};
  // An empty list of applied IDs becomes no list at all, so the member stays out of the encoded
  // file.
  EXPECT_EQ(ApplePhotosManifestPatcher::apply({}, manifest, "T4").updated.appliedBatchIDs, std::nullopt);

  // The file's form: compact, snake_case, no applied list while there is none.
  const ApplePhotosManifest scanned{1, "2025-01-01T00:00:00.000Z", 2, {"a|1|1"}, std::nullopt};
  // Parsed back only to list the members; the missing applied_batch_ids shows that an absent list
  // is not written as null or as an empty array.
  const QJsonObject object = QJsonDocument::fromJson(scanned.encode()).object();
  EXPECT_EQ(object.keys(), (QStringList{"asset_count", "generated_at", "keys", "version"}));
  EXPECT_FALSE(scanned.encode().contains('\n'));
  EXPECT_EQ(ApplePhotosManifest::decode(once.updated.encode()), once.updated);
  EXPECT_TRUE(once.updated.encode().contains("\"applied_batch_ids\":[\"b1\"]"));
  EXPECT_EQ(ApplePhotosManifest::timestamp(QDateTime(QDate(2025, 3, 1), QTime(8, 15, 30, 123), Qt::UTC)),
            "2025-03-01T08:15:30.123Z");
}

}  // namespace
