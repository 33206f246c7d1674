#include "NativeGalleryGridFixture.h"
#include "SteppedAnimationTime.h"

#include "gallery/GalleryScrollActivity.h"

#include "design/Appearance.h"

#include <QScrollBar>

namespace {

using Sync = NativeGalleryView::ListSync;

std::vector<GalleryStack> list(std::initializer_list<const char*> ids) {
  std::vector<GalleryStack> out;
  for (const char* id : ids) out.push_back(GalleryStack{.stackId = QString::fromLatin1(id)});
  return out;
}

TEST(NativeGalleryGridSyncTableTest, ListChangesMapToInsertNothingOrReload) {
  struct Row {
    const char* name;
    std::vector<GalleryStack> shown, current;
    qint64 lastToken, token;
    Sync expected;
  };
  const std::vector<Row> rows = {
      {"next page", list({"a", "b"}), list({"a", "b", "c", "d"}), 3, 3, Sync::append},
      {"next page after a reset", list({"a", "b"}), list({"a", "b", "c"}), 3, 4, Sync::reload},
      {"longer but not a continuation", list({"a", "b"}), list({"a", "x", "c"}), 3, 3, Sync::reload},
      {"first page into an empty grid", list({}), list({"a"}), 3, 3, Sync::reload},
      {"both empty", list({}), list({}), 3, 3, Sync::unchanged},
      {"same ends and length", list({"a", "b", "c"}), list({"a", "x", "c"}), 3, 3, Sync::unchanged},
      {"new first id", list({"a", "b", "c"}), list({"z", "b", "c"}), 3, 3, Sync::reload},
      {"new last id", list({"a", "b", "c"}), list({"a", "b", "z"}), 3, 3, Sync::reload},
      {"same list, new token", list({"a", "b"}), list({"a", "b"}), 3, 4, Sync::reload},
      {"shorter", list({"a", "b", "c"}), list({"a", "b"}), 3, 3, Sync::reload},
      {"emptied", list({"a"}), list({}), 3, 3, Sync::reload},
  };
  for (const Row& row : rows)
    EXPECT_EQ(NativeGalleryView::listSync(row.shown, row.current, row.lastToken, row.token), row.expected) << row.name;
}

TEST(NativeGalleryGridSyncTableTest, PrefetchWindow) {
  struct Row {
    int index, count, lastEnd;
    std::pair<int, int> expected;
  };
  for (const Row& row : {Row{0, 1000, -1, {1, 26}}, Row{1, 1000, 26, {0, 0}}, Row{14, 1000, 26, {0, 0}},
                        Row{15, 1000, 26, {16, 41}}, Row{990, 1000, -1, {991, 1000}}, Row{999, 1000, -1, {0, 0}},
                        Row{5, 1000, 80, {0, 0}}}) {
    SCOPED_TRACE(row.index);
    EXPECT_EQ(NativeGalleryView::prefetchRange(row.index, row.count, row.lastEnd), row.expected);
  }
}

// A card asks for the smallest fixed edge that still covers it, scaled up, in device pixels.
TEST(NativeGalleryGridSyncTableTest, ThumbnailEdgeCoversTheCardInDevicePixels) {
  struct Row {
    qreal side, dpr;
    int expected;
  };
  for (const Row& row : {Row{165, 1, 240}, Row{165, 2, 480}, Row{240, 1, 320}, Row{300, 1, 320},
                        Row{320, 1, 480}, Row{300, 2, 640}, Row{600, 2, 1280}, Row{2000, 3, 1280},
                        Row{165, 0, 240}}) {
    SCOPED_TRACE(testing::Message() << row.side << " @" << row.dpr);
    EXPECT_EQ(NativeGalleryView::thumbnailSize(row.side, row.dpr), row.expected);
  }
}

using NativeGalleryGridSyncTest = NativeGalleryGridFixture;

TEST_F(NativeGalleryGridSyncTest, PageArrivingUnderTheSameTokenIsInsertedInPlace) {
  fake.onSequence("GET", "api/gallery", {page("s", 0, 120, 240),
                                         page("s", 120, 120, 240)});
  store = std::make_unique<NativeGalleryStore>(fake.baseUrl(), clock);
  store->reload();
  settle();
  view = std::make_unique<NativeGalleryView>(*store, *loader, clock);
  view->resize(1036, 700);
  view->show();
  grid().layoutNow();
  store->setIsBatchSelecting(true);
  store->setSelection(ids({3}));
  QCoreApplication::processEvents();
  grid().verticalScrollBar()->setValue(300);
  ASSERT_TRUE(runUntil([] { return !GalleryScrollActivity::isScrolling(); }));
  GalleryCollectionItem* shownCard = grid().item(14);
  ASSERT_NE(shownCard, nullptr);
  shownCard->hoverChanged(true);
  const qint64 token = view->lastReloadToken();

  store->loadMore();
  settle();
  ASSERT_EQ(store->stacks().size(), 240u);
  EXPECT_EQ(view->stacks().size(), 240u);
  EXPECT_EQ(grid().itemCount(), 240);
  EXPECT_EQ(view->lastReloadToken(), token);
  EXPECT_EQ(grid().verticalScrollBar()->value(), 300);
  EXPECT_EQ(grid().selectionIndexes(), std::set<int>{3});
  EXPECT_EQ(grid().item(14), shownCard);
  EXPECT_TRUE(shownCard->cardHovered()) << "an insert keeps the shown cards as they are";

  store->setGridColumns(7);  // a store change that leaves the list alone
  QCoreApplication::processEvents();
  EXPECT_TRUE(shownCard->cardHovered());
}

TEST_F(NativeGalleryGridSyncTest, ResetListReloadsAndRestartsPrefetching) {
  open(120);
  EXPECT_EQ(view->lastPrefetchMaxIndex(), 56) << "items 0 and 30 of the first screen each fetched ahead";
  fake.on("GET", "api/gallery", page("t", 0, 30, 30));
  store->reload();
  settle();
  EXPECT_EQ(view->lastReloadToken(), store->reloadToken());
  ASSERT_EQ(view->stacks().size(), 30u);
  EXPECT_EQ(view->stacks().front().stackId, "t0");
  EXPECT_EQ(grid().itemCount(), 30);
  EXPECT_EQ(view->lastPrefetchMaxIndex(), 30);
  EXPECT_EQ(grid().item(0)->currentStackID(), "t0");
}

TEST_F(NativeGalleryGridSyncTest, ShowingItemsNearTheEndAsksForTheNextPage) {
  fake.onSequence("GET", "api/gallery", {page("s", 0, 200, 400), page("s", 200, 200, 400)});
  store = std::make_unique<NativeGalleryStore>(fake.baseUrl(), clock);
  store->reload();
  settle();
  view = std::make_unique<NativeGalleryView>(*store, *loader, clock);
  view->resize(1036, 700);
  view->show();
  grid().layoutNow();
  QCoreApplication::processEvents();
  EXPECT_EQ(pageRequests(), 1) << "the first screen is far from the end";

  // Down to the row of 154 … 160 (and the edge of the next one): more than 30 from the end.
  grid().scrollToItem(160);
  settle();
  EXPECT_EQ(pageRequests(), 1);
  grid().scrollToItem(174);
  ASSERT_TRUE(runUntil([&] { return store->stacks().size() == 400; }));
  settle();
  EXPECT_EQ(pageRequests(), 2);
  EXPECT_EQ(grid().itemCount(), 400);
}

TEST_F(NativeGalleryGridSyncTest, TheStoresFillModeSpringsTheGrid) {
  Settings::shared().remove(Appearance::kReduceMotionKey);
  open(20);
  SteppedAnimationTime time;
  EXPECT_TRUE(grid().aspectFill());
  store->setAspectFillMode(false);
  QCoreApplication::processEvents();
  EXPECT_FALSE(grid().aspectFill());
  EXPECT_TRUE(grid().isAspectFillAnimating());
  time.run(1);
  EXPECT_EQ(grid().aspectFillProgress(), 0);

  // A grid opened on whole pictures starts there.
  view = std::make_unique<NativeGalleryView>(*store, *loader, clock);
  EXPECT_EQ(view->collectionView().aspectFillProgress(), 0);
}

}  // namespace
