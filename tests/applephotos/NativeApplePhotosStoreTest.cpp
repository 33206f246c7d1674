#include "GapStoreFixture.h"

#include "applephotos/ApplePhotoGridView.h"
#include "applephotos/ApplePhotoImportCoordinator.h"
#include "applephotos/FileApplePhotoImportJournalStore.h"
#include "applephotos/LiveApplePhotoIndexStore.h"
#include "applephotos/LivePhotoKitImportBackend.h"
#include "applephotos/ApplePhotoGroupCard.h"
#include "applephotos/NativeApplePhotosStore.h"
#include "applephotos/NativeApplePhotosView.h"

#include "core/CrossModuleHandoffCoordinator.h"
#include "index/Indexer.h"
#include "photolib/AccessStore.h"
#include "photolib/PhotoLibrary.h"
#include "photolibrary/LocalSystemPhotoLibrary.h"

#include "EventLoop.h"
#include "FakeService.h"
#include "InProcessService.h"
#include "MediaFixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace photolib;

namespace {

class NativeApplePhotosStoreTest : public GapStoreFixture {};

TEST_F(NativeApplePhotosStoreTest, BeforeAScanTheGapWaitsForIt) {
  ASSERT_TRUE(fixtures::writeJpeg(local("Trip/a.jpg"), 64, 48));
  scanLocal();
  auto store = makeStore();
  store->loadInitialIfNeeded();
  store->loadInitialIfNeeded();
  ASSERT_TRUE(runUntil([&] { return !store->isLoading(); }));
  EXPECT_FALSE(store->ready());
  EXPECT_TRUE(store->items().empty());
  EXPECT_EQ(store->statusText(), "等待扫描系统相册");
  EXPECT_EQ(store->subtitle(), "扫描系统相册，找出尚未导入的照片");
  EXPECT_FALSE(store->hasMore());
}

TEST_F(NativeApplePhotosStoreTest, AScanWritesTheIndexAndTheListShowsWhatTheLibraryLacks) {
  ASSERT_TRUE(fixtures::writeJpeg(local("Trip/a.jpg"), 64, 48, {.dateTimeOriginal = QStringLiteral("2024:03:01 10:00:00")}));
  ASSERT_TRUE(fixtures::writeJpeg(local("Trip/b.jpg"), 80, 60, {.dateTimeOriginal = QStringLiteral("2024:02:01 10:00:00")}));
  ASSERT_TRUE(fixtures::writeFile(local("Raw/c.NEF"), fixtures::jpeg(640, 480)));
  scanLocal();
  // a.jpg is already in the library, written there by another application.
  ChangeSet changes;
  changes.creations.push_back({{{ResourceType::Photo, local("Trip/a.jpg"), {}}}});
  ASSERT_TRUE(library->performChangesAndWait(changes).ok());

  auto store = makeStore();
  await(store->scanPhotoLibrary());
  EXPECT_FALSE(store->errorMessage()) << store->errorMessage()->toStdString();
  EXPECT_TRUE(QFileInfo::exists(indexPath));
  EXPECT_EQ(store->notice(), "已扫描 1 张系统相册照片");
  EXPECT_FALSE(store->isScanning());
  EXPECT_EQ(names(store->items()), (QStringList{"b.jpg", "c.NEF"}));
  EXPECT_EQ(store->statusText(), "本地 3 张 · 系统相册之外 2 张");
  EXPECT_EQ(store->subtitle(), "按时间段和文件夹整理未导入的照片");
  // The scan's list counts the matched photos as the status would.
  EXPECT_EQ(store->matchedCount(), 1);
  EXPECT_EQ(store->matchedPercent(), 33);
  ASSERT_TRUE(runUntil([&] { return !store->isAnalyzingAll(); }));
  EXPECT_EQ(store->folderCount(), 2);
  ASSERT_NE(store->group("folder:" + tmp.filePath("Local/Raw"), ApplePhotoGroupMode::Folder), nullptr);
  EXPECT_EQ(store->allImportCount(), 2);

  // Hiding RAW files leaves the JPEG.
  store->setSkipsRAW(true);
  EXPECT_EQ(names(store->visibleItems()), QStringList{"b.jpg"});
  EXPECT_EQ(store->allImportCount(), 1);
  EXPECT_EQ(store->folderCount(), 1);
  store->setSkipsRAW(false);

  // Refused access: a clear message, the index file untouched.
  const QDateTime written = QFileInfo(indexPath).lastModified();
  grant(AuthorizationStatus::Denied);
  await(store->scanPhotoLibrary());
  EXPECT_EQ(store->errorMessage(), "没有系统相册权限。请在「设置 › 权限与数据 › 系统相册权限」中允许 Orvane 访问照片。");
  EXPECT_TRUE(store->permissionDenied());
  EXPECT_FALSE(store->canStartImport());
  EXPECT_EQ(QFileInfo(indexPath).lastModified(), written);
  NativeApplePhotosView view(*store);
  auto* openSettings = view.findChild<QPushButton*>("applePhotos.openSettings");
  EXPECT_FALSE(openSettings->isHidden());
  EXPECT_EQ(openSettings->text(), "打开系统相册权限设置");
}

// The matched count is the status's: the pages and the full list carry local and missing
// counts of their own and leave it alone; a scan reads the status of the index it wrote.
TEST_F(NativeApplePhotosStoreTest, OnlyTheStatusSetsTheMatchedCount) {
  const auto status = [](int matched) {
    return FakeService::Reply{200, QStringLiteral(R"({"ready":true,"asset_count":40,"indexed_at":"2025-03-01T08:00:00Z",
        "local_count":10,"missing_count":3,"missing_raw_count":0,"matched_count":%1,"skipped_library":1})")
                                       .arg(matched)
                                       .toUtf8()};
  };
  const auto page = [](int local, const QStringList& names) {
    QStringList items;
    for (const QString& name : names) items << QStringLiteral(R"({"file_path":"/p/%1","file_name":"%1"})").arg(name);
    return FakeService::Reply{200, QStringLiteral(R"({"ready":true,"total":3,"missing_raw_count":0,"local_count":%1,
        "asset_count":40,"generated_at":"2025-03-01T08:00:00Z","skipped_library":1,"items":[%2]})")
                                       .arg(local)
                                       .arg(items.join(','))
                                       .toUtf8()};
  };
  FakeService fake;
  fake.onSequence("GET", "api/apple/photos/status", {status(6), status(7)});
  // The first page, then the full list's rest with a local count that moved meanwhile.
  fake.onSequence("GET", "api/apple/photos/missing", {page(10, {"a.jpg", "b.jpg"}), page(12, {"c.jpg"}), page(12, {})});
  auto store = std::make_unique<NativeApplePhotosStore>(fake.baseUrl(), *indexer, coordinator);
  await(store->refreshStatusAndList(false));
  ASSERT_TRUE(runUntil([&] { return !store->isAnalyzingAll(); }));
  EXPECT_EQ(store->allItems().size(), 3);
  EXPECT_EQ(store->matchedCount(), 6);  // not local − missing
  EXPECT_EQ(store->localCount(), 10);   // the full list takes its totals only
  EXPECT_EQ(store->matchedPercent(), 60);

  await(store->scanPhotoLibrary());
  EXPECT_FALSE(store->errorMessage());
  EXPECT_EQ(store->matchedCount(), 7);
  EXPECT_EQ(store->localCount(), 12);  // the page after the status
  EXPECT_EQ(fake.count("GET", "api/apple/photos/status"), 2);
}

TEST_F(NativeApplePhotosStoreTest, RecoveryShowsTheJournalAndAScanLiftsItsBlock) {
  ApplePhotoImportJournal left;
  left.runID = "R";
  left.status = ApplePhotoImportRunStatus::Running;
  left.startedAt = left.updatedAt = QDateTime::currentDateTimeUtc().addMSecs(-QDateTime::currentDateTimeUtc().time().msec());
  left.inFlightBatchID = "R-b0-1";
  left.inFlightBatchPaths = {"/x.jpg"};
  ASSERT_EQ(journal->save(left), std::nullopt);

  auto store = makeStore();
  await(store->recoverImportJournal());
  ASSERT_TRUE(store->importBlockReason());
  EXPECT_TRUE(store->showImportReportBanner());
  EXPECT_FALSE(store->canStartImport());
  EXPECT_EQ(store->lastImportJournal()->status, ApplePhotoImportRunStatus::BlockedNeedsReconciliation);

  // A scan that sees only part of the library proves nothing about the uncertain write.
  grant(AuthorizationStatus::Limited);
  await(store->scanPhotoLibrary());
  EXPECT_TRUE(store->importBlockReason());
  EXPECT_EQ(store->notice(), "已扫描 0 张系统相册照片（受限访问：比对结果不完整）");

  grant(AuthorizationStatus::Authorized);
  await(store->scanPhotoLibrary());
  EXPECT_FALSE(store->importBlockReason());
  EXPECT_TRUE(store->canStartImport());
  EXPECT_EQ(store->lastImportJournal()->status, ApplePhotoImportRunStatus::Failed);
}

TEST_F(NativeApplePhotosStoreTest, PagesAndTheFullListFeedTwelveGroups) {
  // 130 photos in 13 folders: two pages of the paged list, all of them for the groups.
  for (int i = 0; i < 130; ++i) ASSERT_TRUE(fixtures::writeJpeg(local(QString("F%1/p%2.jpg").arg(i % 13).arg(i)), 16, 12));
  scanLocal();
  auto store = makeStore();
  await(store->scanPhotoLibrary());
  EXPECT_EQ(store->items().size(), 120u);
  EXPECT_TRUE(store->hasMore());
  ASSERT_TRUE(runUntil([&] { return !store->isAnalyzingAll() && store->allItems().size() == 130; }));
  EXPECT_EQ(store->folderCount(), 13);
  EXPECT_EQ(store->folderGroups().size(), 12u);
  store->loadMore();
  ASSERT_TRUE(runUntil([&] { return !store->isLoadingMore(); }));
  EXPECT_EQ(store->items().size(), 130u);
  EXPECT_FALSE(store->hasMore());
}

// A set handed from the gallery narrows to the photos the library lacks; an expired one is an
// empty scope, never the whole list; leaving the scope shows the whole list again.
TEST_F(NativeApplePhotosStoreTest, AHandedSetBecomesTheScope) {
  ASSERT_TRUE(fixtures::writeJpeg(local("Trip/a.jpg"), 64, 48));
  ASSERT_TRUE(fixtures::writeJpeg(local("Trip/b.jpg"), 80, 60));
  scanLocal();
  ChangeSet changes;
  changes.creations.push_back({{{ResourceType::Photo, local("Trip/a.jpg"), {}}}});
  ASSERT_TRUE(library->performChangesAndWait(changes).ok());
  auto store = makeStore();
  await(store->scanPhotoLibrary());
  NativeApplePhotosView view(*store);

  auto& handoffs = CrossModuleHandoffCoordinator::shared();
  handoffs.dispatch(HandoffSource::gallerySelection, HandoffTarget::applePhotos, "选择", {local("Trip/a.jpg"), local("Trip/b.jpg")});
  ASSERT_TRUE(runUntil([&] { return store->handoffScopedItems().has_value() && !store->isResolvingHandoff(); }));
  EXPECT_EQ(names(*store->handoffScopedItems()), QStringList{"b.jpg"});
  EXPECT_EQ(store->handoffAcceptedCount(), 1);
  EXPECT_TRUE(store->handoffExcludedSummary().contains("1 项已在系统相册"));
  auto* banner = view.findChild<QWidget*>("applePhotos.handoffBanner");
  ASSERT_NE(banner, nullptr);
  EXPECT_FALSE(banner->isHidden());
  EXPECT_EQ(view.grid()->currentItemIDs().size(), 1);

  HandoffToken expired = *store->activeHandoffToken();
  expired.id = QUuid::createUuid();
  await(store->loadHandoffScope(expired));
  EXPECT_TRUE(store->handoffScopedItems()->empty());
  EXPECT_EQ(store->handoffExcludedSummary(), "流转会话引用已失效或为空，未回退加载整库");

  store->clearHandoffScope();
  EXPECT_FALSE(store->handoffScopedItems());
  EXPECT_FALSE(handoffs.token(HandoffTarget::applePhotos));
  EXPECT_TRUE(banner->isHidden());
  EXPECT_EQ(view.grid()->currentItemIDs().size(), 1);  // the whole gap: b.jpg
}

// The page over a scanned gap: a card limits the list to its group, the mode switch shows the
// other grouping, and the panel folds while the list is scrolled.
TEST_F(NativeApplePhotosStoreTest, ThePageListsTheGapByGroup) {
  for (int i = 0; i < 60; ++i) ASSERT_TRUE(fixtures::writeJpeg(local(QString("F%1/p%2.jpg").arg(i % 3).arg(i)), 16, 12));
  scanLocal();
  auto store = makeStore();
  NativeApplePhotosView view(*store);
  view.resize(1100, 800);
  view.show();
  await(store->scanPhotoLibrary());
  ASSERT_TRUE(runUntil([&] { return !store->isAnalyzingAll(); }));
  ApplePhotoGridView* grid = view.grid();
  EXPECT_EQ(grid->currentItemIDs().size(), 60);
  view.setMode(ApplePhotoGroupMode::Folder);
  const auto cards = view.findChildren<ApplePhotoGroupCard*>();
  ASSERT_EQ(cards.size(), 3);
  view.openGroup(cards[0]->group().id);
  EXPECT_EQ(grid->currentItemIDs().size(), 20);
  EXPECT_TRUE(cards[0]->isSelected());
  EXPECT_EQ(cards[0]->importText(), "整组导入");
  view.closeGroup();
  EXPECT_EQ(grid->currentItemIDs().size(), 60);
  EXPECT_FALSE(cards[0]->isSelected());
  EXPECT_FALSE(view.isGroupPanelFolded());
  drainEvents();  // the grid laid out for the whole library
  // Folded by the scroll, the panel goes from the screen and from the accessibility tree once
  // its fold ends; it is back before it unfolds.
  auto* panel = view.findChild<QWidget*>("applePhotos.groupPanel");
  grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum());
  EXPECT_TRUE(view.isGroupPanelFolded());
  ASSERT_TRUE(runUntil([&] { return panel->isHidden(); }));
  EXPECT_EQ(panel->height(), 0);
  grid->verticalScrollBar()->setValue(0);
  EXPECT_FALSE(view.isGroupPanelFolded());
  EXPECT_FALSE(panel->isHidden());
  ASSERT_TRUE(runUntil([&] { return panel->height() == NativeApplePhotosView::kGroupPanelHeight; }));
}

}  // namespace
