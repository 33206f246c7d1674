// The gap store's import flow over a real core service and a real system photo library: the
// preflight and its 49/50 rule, runs that trim the gap batch by batch, failures by class,
// retry, stop, and what a run cut short leaves for the next start.
#include "GapStoreFixture.h"

#include "applephotos/NativeApplePhotosView.h"
#include "applephotos/ApplePhotoImportReportBanner.h"
#include "applephotos/ApplePhotoImportBlockBanner.h"
#include "core/Json.h"
#include "history/AppleImportTaskJob.h"
#include "core/NotificationHub.h"
#include "photolib/FaultPlan.h"
#include "photolib/LibraryLocation.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>

#include <csignal>

namespace {

class GapImportFlowTest : public GapStoreFixture {
 protected:
  void TearDown() override {
    qunsetenv(photolib::LibraryLocation::kFaultsVariable);
    GapStoreFixture::TearDown();
  }
  // The library as another application lists it.
  QStringList libraryNames() {
    QProcess process;
    process.start(ORVANE_PHOTOLIB_BIN, {"--library", options.path, "list", "--json"});
    EXPECT_TRUE(process.waitForFinished(60000));
    QStringList names;
    for (const QJsonValue asset : QJsonDocument::fromJson(process.readAllStandardOutput()).array()) {
      for (const QJsonValue resource : asset["resources"].toArray()) names << resource["originalFilename"].toString();
    }
    names.sort();
    return names;
  }
  void writePhotos(int count, const QString& folder = "Trip") {
    for (int i = 0; i < count; ++i) ASSERT_TRUE(fixtures::writeJpeg(local(QString("%1/p%2.jpg").arg(folder).arg(i, 3, 10, QChar('0'))), 16, 12));
  }
  std::unique_ptr<NativeApplePhotosStore> scannedStore() {
    scanLocal();
    auto store = makeStore();
    await(store->scanPhotoLibrary());
    EXPECT_TRUE(runUntil([&] { return !store->isAnalyzingAll() && !store->isLoadingMore(); }));
    return store;
  }
  static bool idle(const NativeApplePhotosStore& s) { return !s.isImporting() && !s.isPreparingPreflight(); }
  // All 120 photos of the gap in batches of 40 slowed to 400 ms; null unless the first batch is
  // written while the rest is still to come.
  std::unique_ptr<NativeApplePhotosStore> slowRunUnderWay() {
    writePhotos(120);
    auto store = scannedStore();
    slowBatches(400);
    await(store->importAllMissing());
    if (!store->pendingPreflight() || store->pendingPreflight()->label != "全部缺口") return nullptr;
    store->confirmPendingPreflight();
    if (!runUntil([&] { return store->importProcessedCount() >= 40; }, std::chrono::seconds(60))) return nullptr;
    return store;
  }
  void slowBatches(int delayMs) {
    photolib::FaultPlan plan;
    plan.delayMs = delayMs;
    const QString file = tmp.filePath("faults.json");
    ASSERT_TRUE(plan.write(file));
    qputenv(photolib::LibraryLocation::kFaultsVariable, file.toUtf8());
  }
};

// A selection with a photo deleted since the scan: the sheet asks first; the run writes the
// rest, the deleted one fails as missing and stays listed; once back, a retry imports it.
TEST_F(GapImportFlowTest, ADeletedPhotoFailsByItsClassAndTheRestImports) {
  writePhotos(3);
  auto store = scannedStore();
  ASSERT_EQ(store->allItems().size(), 3u);
  int hints = 0;
  QObject guard;
  NotificationHub::shared().observe(Notifications::TaskActivityHint, &guard, [&](const QVariantMap&) { ++hints; });
  ASSERT_TRUE(QFile::remove(local("Trip/p001.jpg")));

  await(store->requestImport(store->allItems(), "选中照片"));
  ASSERT_TRUE(store->pendingPreflight());  // small, but one file is missing
  EXPECT_EQ(store->pendingPreflight()->missingFileCount, 1);
  EXPECT_FALSE(store->isImporting());
  store->confirmPendingPreflight();
  EXPECT_FALSE(store->pendingPreflight());
  EXPECT_TRUE(store->isImporting());
  EXPECT_FALSE(store->canStartImport());
  ASSERT_TRUE(runUntil([&] { return idle(*store); }, std::chrono::seconds(60)));

  EXPECT_EQ(libraryNames(), (QStringList{"p000.jpg", "p002.jpg"}));
  ASSERT_TRUE(store->lastImportJournal());
  const ApplePhotoImportJournal& journal = *store->lastImportJournal();
  EXPECT_EQ(journal.label, "选中照片");
  ASSERT_EQ(journal.failures.size(), 1u);
  EXPECT_EQ(journal.failures[0].category, ApplePhotoImportFailureCategory::FileMissing);
  EXPECT_EQ(store->errorMessage(), "文件缺失或硬盘离线 1 张");
  EXPECT_EQ(store->notice(), journal.headline());
  EXPECT_TRUE(store->showImportReportBanner());
  EXPECT_EQ(store->importedCount(), 2);
  EXPECT_EQ(store->importFailedCount(), 1);
  // The lists keep only the failed file; the counts follow.
  ASSERT_EQ(store->allItems().size(), 1u);
  EXPECT_EQ(store->allItems()[0].fileName, "p001.jpg");
  EXPECT_EQ(store->items().size(), 1u);
  EXPECT_EQ(store->total(), 1);
  EXPECT_EQ(store->assetCount(), 2);
  EXPECT_GE(hints, 3);  // start, the batch, the end

  ASSERT_TRUE(fixtures::writeJpeg(local("Trip/p001.jpg"), 16, 12));
  await(store->retryFailedImports());
  ASSERT_TRUE(runUntil([&] { return idle(*store); }, std::chrono::seconds(60)));
  EXPECT_EQ(store->lastImportJournal()->label, "重试失败项 · 选中照片");
  EXPECT_EQ(store->lastImportJournal()->status, ApplePhotoImportRunStatus::Completed);
  EXPECT_FALSE(store->errorMessage());
  EXPECT_EQ(libraryNames(), (QStringList{"p000.jpg", "p001.jpg", "p002.jpg"}));
  EXPECT_TRUE(store->allItems().empty());
  // The service agrees: nothing is missing any more.
  await(store->refreshStatusAndList(true));
  EXPECT_EQ(store->total(), 0);
}

// 49 clean photos go at once; 50 ask. Only RAW files with RAW skipped: a notice, no run.
TEST_F(GapImportFlowTest, FortyNineRunAtOnceAndFiftyAsk) {
  writePhotos(99);
  ASSERT_TRUE(fixtures::writeFile(local("Raw/a.NEF"), fixtures::jpeg(64, 48)));
  auto store = scannedStore();
  ASSERT_EQ(store->allItems().size(), 100u);
  std::vector<ApplePhotoItem> jpegs;
  std::vector<ApplePhotoItem> raws;
  for (const auto& item : store->allItems()) (item.isRAWFile() ? raws : jpegs).push_back(item);

  await(store->requestImport({jpegs.begin(), jpegs.begin() + 49}, "选中照片"));
  EXPECT_FALSE(store->pendingPreflight());
  ASSERT_TRUE(runUntil([&] { return idle(*store); }, std::chrono::seconds(60)));
  EXPECT_EQ(store->lastImportJournal()->succeededCount(), 49);
  EXPECT_EQ(store->total(), 51);

  await(store->requestImport({jpegs.begin() + 49, jpegs.end()}, "选中照片"));
  ASSERT_TRUE(store->pendingPreflight());
  EXPECT_EQ(store->pendingPreflight()->eligibleCount, 50);
  store->clearPendingPreflight();
  EXPECT_FALSE(store->pendingPreflight());

  store->setSkipsRAW(true);
  await(store->requestImport(raws, "选中照片"));
  EXPECT_EQ(store->notice(), "当前范围全部为 RAW 照片，已按「跳过 RAW」设置跳过");
  EXPECT_FALSE(store->pendingPreflight());
  store->setSkipsRAW(false);
  await(store->requestImport({}, "选中照片"));
  EXPECT_EQ(store->notice(), "没有可导入的照片");
}

// Access withdrawn since the store last looked: the run stops before any write, with the reason.
TEST_F(GapImportFlowTest, AccessWithdrawnStopsTheRunBeforeAnyWrite) {
  writePhotos(2);
  auto store = scannedStore();
  grant(photolib::AuthorizationStatus::Denied);
  await(store->requestImport(store->allItems(), "选中照片"));
  ASSERT_TRUE(runUntil([&] { return idle(*store); }));
  EXPECT_EQ(store->errorMessage(), "需要允许 Orvane 访问并添加照片到系统相册。");
  EXPECT_TRUE(store->permissionDenied());
  EXPECT_FALSE(store->canStartImport());
  EXPECT_FALSE(store->lastImportJournal());
  EXPECT_TRUE(libraryNames().isEmpty());
  EXPECT_EQ(store->allItems().size(), 2u);
}

// A run whose last batch never reached the index file: the flush writes it, the report says
// so, and the photo leaves the gap once the service reads the index again.
TEST_F(GapImportFlowTest, FlushingThePendingIndexSettlesTheRun) {
  writePhotos(2);
  auto store = scannedStore();
  const ApplePhotoItem written = store->allItems()[0];
  ApplePhotoImportJournal left;
  left.runID = "R";
  left.label = "选中照片";
  left.status = ApplePhotoImportRunStatus::CompletedWithIndexPending;
  left.startedAt = left.updatedAt = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch(), Qt::UTC);
  left.totalRequested = left.processedCount = 1;
  left.succeededPaths = {written.filePath};
  left.confirmedPhotoKitPaths = {written.filePath};
  left.pendingIndexBatches = {{"R-b0-1", 1, {written.photoIndexKey()}, {written.filePath}}};
  left.indexSyncError = "磁盘已满";
  ASSERT_EQ(journal->save(left), std::nullopt);

  store->scanPhotoLibraryTask();  // a flush while the library is read does nothing
  EXPECT_TRUE(store->isScanning());
  await(store->flushPendingIndex());
  EXPECT_FALSE(store->lastImportJournal() && store->lastImportJournal()->pendingIndexBatches.empty());
  ASSERT_TRUE(runUntil([&] { return !store->isScanning() && !store->isLoading() && !store->isAnalyzingAll(); }));
  ASSERT_EQ(journal->save(left), std::nullopt);  // the scan settled the journal; leave it pending again

  await(store->flushPendingIndex());
  ASSERT_TRUE(store->lastImportJournal());
  EXPECT_FALSE(store->lastImportJournal()->hasPendingIndexSync());
  EXPECT_EQ(store->lastImportJournal()->status, ApplePhotoImportRunStatus::Completed);
  EXPECT_TRUE(store->showImportReportBanner());
  EXPECT_EQ(store->notice(), store->lastImportJournal()->headline());
  EXPECT_FALSE(store->errorMessage());
  EXPECT_EQ(store->total(), 1);  // the list was read again
  EXPECT_NE(store->allItems().front().filePath, written.filePath);
}

// A stop ends the run after the batch under way; what was written stays written and leaves the gap.
TEST_F(GapImportFlowTest, StopEndsTheRunAfterTheCurrentBatch) {
  auto store = slowRunUnderWay();
  ASSERT_TRUE(store);
  // Stopped from the task center's row of the run.
  const NativeTaskCenterStore::AppJob job = AppleImportTaskJob::make(*store);
  const auto row = job.item();
  ASSERT_TRUE(row);
  EXPECT_EQ(row->id, "apple_import:live");
  EXPECT_EQ(row->status, "running");
  EXPECT_TRUE(row->canCancel);
  job.cancel();
  EXPECT_FALSE(job.item()->canCancel);
  EXPECT_TRUE(store->importCancelRequested());
  EXPECT_EQ(store->notice(), "正在停止，已写入的照片与索引进度会自动保留");
  ASSERT_TRUE(runUntil([&] { return idle(*store); }, std::chrono::seconds(60)));
  const ApplePhotoImportJournal& journal = *store->lastImportJournal();
  EXPECT_EQ(journal.status, ApplePhotoImportRunStatus::Cancelled);
  EXPECT_LT(journal.succeededCount(), 120);
  EXPECT_EQ(journal.succeededCount() % 40, 0);
  EXPECT_EQ(journal.pendingCount(), 120 - journal.succeededCount());
  EXPECT_EQ(libraryNames().size(), journal.succeededCount());
  EXPECT_EQ(static_cast<qint64>(store->allItems().size()), 120 - journal.succeededCount());
  EXPECT_FALSE(store->importCancelRequested());
}

// The service goes away in the middle of a run: the run writes to the photo library alone, so
// every photo lands; the gap that cannot be reloaded says so, and once the service is back the
// gap is empty.
TEST_F(GapImportFlowTest, AServiceGoneMidRunLeavesTheRunWholeAndTheGapComesBackEmpty) {
  auto store = slowRunUnderWay();
  ASSERT_TRUE(store);
  service.stop();
  ASSERT_TRUE(runUntil([&] { return idle(*store) && !store->isLoadingMore(); }, std::chrono::seconds(60)));
  ASSERT_TRUE(store->lastImportJournal());
  const ApplePhotoImportJournal& journal = *store->lastImportJournal();
  EXPECT_EQ(journal.status, ApplePhotoImportRunStatus::Completed);
  EXPECT_EQ(journal.succeededCount(), 120);
  EXPECT_EQ(libraryNames().size(), 120);
  EXPECT_EQ(store->importedCount(), 120);
  EXPECT_TRUE(store->allItems().empty());
  EXPECT_EQ(store->notice(), journal.headline());
  EXPECT_FALSE(store->errorMessage());

  // A refresh meanwhile says why it failed and keeps the run's report.
  await(store->refreshStatusAndList(true));
  ASSERT_TRUE(store->errorMessage());
  EXPECT_TRUE(store->errorMessage()->startsWith("读取系统相册缺口失败：")) << store->errorMessage()->toStdString();
  EXPECT_EQ(store->lastImportJournal()->succeededCount(), 120);
  EXPECT_TRUE(store->showImportReportBanner());

  ASSERT_TRUE(service.start());
  await(store->refreshStatusAndList(true));
  EXPECT_FALSE(store->errorMessage());
  EXPECT_EQ(store->total(), 0);
  EXPECT_TRUE(store->allItems().empty());
  EXPECT_EQ(libraryNames().size(), 120);
}

// The application quit after a committed batch, or was killed inside a library write: the next
// start reports the run as its journal says, refuses or allows imports accordingly, and a
// later import writes only what is missing: no photo lands twice.
TEST_F(GapImportFlowTest, ARunCutShortIsReportedAndTheRestImportsOnce) {
  struct Case {
    const char* what;
    QStringList exitAt;
    bool crashInWrite;
    ApplePhotoImportRunStatus status;
    bool blocked;
  };
  const Case cases[] = {
      {"quit after batch one", {"--exit-at", "after:1"}, false, ApplePhotoImportRunStatus::Interrupted, false},
      {"killed inside batch two's write", {}, true, ApplePhotoImportRunStatus::BlockedNeedsReconciliation, true},
  };
  writePhotos(60);
  scanLocal();
  auto first = makeStore();
  await(first->scanPhotoLibrary());
  ASSERT_TRUE(runUntil([&] { return !first->isAnalyzingAll(); }));
  std::vector<ApplePhotoImportCandidate> candidates;
  for (const auto& item : first->allItems()) candidates.push_back(item.asImportCandidate());
  std::sort(candidates.begin(), candidates.end(), [](const auto& a, const auto& b) { return a.fileName < b.fileName; });
  first.reset();
  const QString candidateFile = tmp.filePath("candidates.json");
  {
    QFile file(candidateFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QJsonDocument(json::Codec<std::vector<ApplePhotoImportCandidate>>::encode(candidates, json::Keys::Fields).toArray()).toJson());
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (c.crashInWrite) {
      photolib::FaultPlan plan;
      plan.crashBeforeCommit = true;
      plan.blockName = "p050.jpg";
      ASSERT_TRUE(plan.write(tmp.filePath("crash.json")));
      env.insert(photolib::LibraryLocation::kFaultsVariable, tmp.filePath("crash.json"));
    }
    QProcess driver;
    driver.setProcessEnvironment(env);
    driver.start(ORVANE_IMPORT_DRIVER_BIN, QStringList{options.path, options.accessFile, tmp.filePath("data"), "import", "全部缺口", candidateFile} + c.exitAt);
    ASSERT_TRUE(driver.waitForFinished(120000));
    ASSERT_EQ(driver.exitCode(), 86) << driver.readAllStandardOutput().toStdString();
    EXPECT_EQ(libraryNames().size(), 40);

    auto store = makeStore();
    NativeApplePhotosView view(*store);
    store->loadInitialIfNeeded();
    ASSERT_TRUE(runUntil([&] { return store->lastImportJournal().has_value() && !store->isLoading(); }));
    EXPECT_EQ(store->lastImportJournal()->status, c.status);
    EXPECT_EQ(store->lastImportJournal()->succeededCount(), 40);
    EXPECT_TRUE(store->showImportReportBanner());
    EXPECT_EQ(store->importBlockReason().has_value(), c.blocked);
    EXPECT_EQ(store->canStartImport(), !c.blocked);
    EXPECT_EQ(view.findChild<ApplePhotoImportBlockBanner*>()->isHidden(), !c.blocked);
    auto* banner = view.findChild<ApplePhotoImportReportBanner*>();
    EXPECT_FALSE(banner->isHidden());
    EXPECT_EQ(banner->headlineText(), store->lastImportJournal()->headline());
    if (c.blocked) {
      EXPECT_TRUE(banner->headlineText().startsWith("已阻断新导入")) << banner->headlineText().toStdString();
      await(store->importAllMissing());
      EXPECT_FALSE(store->isImporting());  // refused until a rescan
      await(store->scanPhotoLibrary());
      EXPECT_FALSE(store->importBlockReason());
    } else {
      EXPECT_TRUE(banner->headlineText().startsWith("导入中断 · 已确认写入 40 张，未处理 20 张")) << banner->headlineText().toStdString();
    }
    ASSERT_TRUE(runUntil([&] { return !store->isAnalyzingAll() && !store->isLoading(); }));
    EXPECT_EQ(store->total(), 20);
    await(store->importAllMissing());
    ASSERT_TRUE(runUntil([&] { return idle(*store); }, std::chrono::seconds(60)));
    ASSERT_TRUE(store->lastImportJournal());
    EXPECT_EQ(store->lastImportJournal()->succeededCount(), 20);
    QStringList names = libraryNames();
    EXPECT_EQ(names.size(), 60);
    names.removeDuplicates();
    EXPECT_EQ(names.size(), 60);  // nothing twice

    // Back to an empty library for the next case.
    QDir(options.path).removeRecursively();
    QFile::remove(tmp.filePath("data/apple_photos_import_journal.json"));
    library = std::make_unique<LocalSystemPhotoLibrary>(options);
    indexer = std::make_unique<PhotoLibraryIndexer>(*library, indexPath);
    coordinator = std::make_shared<ApplePhotoImportCoordinator>(std::make_shared<LivePhotoKitImportBackend>(*indexer),
                                                                std::make_shared<LiveApplePhotoIndexStore>(*indexer), journal);
    auto rescan = makeStore();
    await(rescan->scanPhotoLibrary());
  }
}

}  // namespace
