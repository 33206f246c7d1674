/*
 * Checks how the view turns store changes and scrolling into grid updates, thumbnail requests and
 * page requests. The first tests call the view's static decision functions with tables of plain
 * values. The others run a store, a loader and a view against the fake service: a page enters the
 * store, the view either inserts its stacks or reloads the grid, and the cards in view then decide
 * what is fetched next. Answers given as a sequence are used up in order, so the first load has to
 * settle before the next page is asked for.
 */
#include "NativeGalleryGridFixture.h"
#include "SteppedAnimationTime.h"

#include "gallery/GalleryScrollActivity.h"

#include "design/Appearance.h"

#include <QBuffer>
#include <QScrollBar>
#include <QUrlQuery>

#include <algorithm>

namespace {

using namespace std::chrono_literals;
using Sync = NativeGalleryView::ListSync;

// Builds stacks that carry nothing but an id, which is all the table below needs to tell them
// apart.
std::vector<GalleryStack> list(std::initializer_list<const char*> ids) {
  std::vector<GalleryStack> out;
  for (const char* id : ids) out.push_back(GalleryStack{.stackId = QString::fromLatin1(id)});
  return out;
}

// Under an unchanged token, a longer list that continues the shown one is appended, and a list
// with the same length and the same first and last id counts as unchanged. So {a, b, c} turning
// into {a, x, c} is not noticed: a change in the middle needs a new token to reach the grid. A new
// token reloads even an identical list, and an empty grid reloads for its first page.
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

// The range in view is half open, so first 4 and last 7 mean cards 4, 5 and 6. Going down with 3
// ahead gives 7, 8, 9 and then 6, 5, 4. Both ends are cut to the list: 8 to 12 in a list of 10
// leaves 9, 8. The limit applies to the finished order, so with 5 allowed, 4, 5, 6, 3, 2 remain
// and cards 1 and 0 are dropped.
TEST(NativeGalleryGridSyncTableTest, PrefetchOrderGoesAheadInTheScrollDirectionThenBackOverTheScreen) {
  struct Row {
    const char* name;
    int first, last, count, direction, ahead, limit;
    std::vector<int> expected;
  };
  const std::vector<Row> rows = {
      {"down: below, then the screen from its bottom", 4, 7, 100, 1, 3, 128, {7, 8, 9, 6, 5, 4}},
      {"up: above, then the screen from its top", 4, 7, 100, -1, 3, 128, {3, 2, 1, 4, 5, 6}},
      {"down at the end of the list", 96, 100, 100, 1, 8, 128, {99, 98, 97, 96}},
      {"up at the top of the list", 0, 3, 100, -1, 8, 128, {0, 1, 2}},
      {"a range past a shrunken list", 8, 12, 10, 1, 4, 128, {9, 8}},
      {"the limit cuts the screen's far end", 0, 4, 100, 1, 3, 5, {4, 5, 6, 3, 2}},
      {"an empty list", 0, 5, 0, 1, 5, 128, {}},
  };
  for (const Row& row : rows)
    EXPECT_EQ(NativeGalleryView::prefetchOrder(row.first, row.last, row.count, row.direction, row.ahead, row.limit),
              row.expected)
        << row.name;
}

// A card asks for the smallest fixed edge that still covers it, scaled up, in device pixels.
TEST(NativeGalleryGridSyncTableTest, ThumbnailEdgeCoversTheCardInDevicePixels) {
  struct Row {
    qreal side, dpr;
    int expected;
  };
  // The scale up is small but real: 300 still fits 320, while cards of exactly 240 and 320 need
  // the next larger edge. 1280 is the ceiling, even for 2000 points at ratio 3, and a ratio of 0
  // still yields a usable edge.
  for (const Row& row : {Row{165, 1, 240}, Row{165, 2, 480}, Row{240, 1, 320}, Row{300, 1, 320},
                        Row{320, 1, 480}, Row{300, 2, 640}, Row{600, 2, 1280}, Row{2000, 3, 1280},
                        Row{165, 0, 240}}) {
    SCOPED_TRACE(testing::Message() << row.side << " @" << row.dpr);
    EXPECT_EQ(NativeGalleryView::thumbnailSize(row.side, row.dpr), row.expected);
  }
}

class NativeGalleryGridSyncTest : public NativeGalleryGridFixture {
 protected:
  // Encodes a real PNG, so that the loader has something to decode and cards can lose their
  // placeholder.
  static QByteArray picture() {
    QImage image(60, 40, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
  }
  // The photos whose thumbnails were asked of the service or wait in the loader's queue.
  QSet<QString> askedPaths() const {
    // Sent and queued photos are joined because a photo still waiting in the queue has already
    // been chosen for fetching.
    QSet<QString> paths;
    // Relies on the path being the first query parameter of a thumbnail request.
    for (const auto& request : fake.requests("GET", "api/thumbnail")) paths.insert(request.query.front().second);
    // Fully decoded, so that the result compares equal to a stack's plain file path.
    for (const QUrl& url : loader->pendingPrefetch()) paths.insert(QUrlQuery(url).queryItemValue("path", QUrl::FullyDecoded));
    return paths;
  }
};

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
  // At seven columns card 14 opens the third row, whose top is 18 + 2 * 146 = 310, just inside the
  // view scrolled to 300.
  GalleryCollectionItem* shownCard = grid().item(14);
  ASSERT_NE(shownCard, nullptr);
  // The hover marks this very card: the same pointer with the hover still set after the page
  // arrives shows that it was neither replaced nor set up again.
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
  fake.on("GET", "api/thumbnail", {200, picture(), 0ms, "image/png"});
  open(120);
  // Card 40 lies below the first screen, so only fetching ahead can ask for it.
  ASSERT_TRUE(runUntil([&] { return askedPaths().contains(store->stacks()[40].filePath()); }))
      << "the screen below the first one is fetched ahead";
  // The new list ends before card 40, so a fetch position kept from the old list would point past
  // its end.
  fake.on("GET", "api/gallery", page("t", 0, 30, 30));
  store->reload();
  settle();
  EXPECT_EQ(view->lastReloadToken(), store->reloadToken());
  ASSERT_EQ(view->stacks().size(), 30u);
  EXPECT_EQ(view->stacks().front().stackId, "t0");
  EXPECT_EQ(grid().itemCount(), 30);
  EXPECT_EQ(grid().item(0)->currentStackID(), "t0");
  ASSERT_TRUE(runUntil([&] { return askedPaths().contains(store->stacks()[29].filePath()); }))
      << "the new list is fetched from its own screen";
}

// A scroll asks for the screen in view and the next ones in its direction, and a card that
// scrolled in takes its thumbnail as soon as any load brings it, while the grid still moves.
TEST_F(NativeGalleryGridSyncTest, ScrollFetchesAheadInItsDirectionAndCardsTakeWhatArrives) {
  fake.on("GET", "api/thumbnail", {200, picture(), 0ms, "image/png"});
  open(1400);
  const auto shownWithPictures = [&] {
    const auto cards = grid().visibleItems();
    return !cards.empty() &&
           std::none_of(cards.begin(), cards.end(), [](const auto& card) { return card.second->showsPlaceholder(); });
  };
  ASSERT_TRUE(runUntil(shownWithPictures));
  // Gives the cards in view as a half-open range; it relies on visibleItems() being ordered by
  // index.
  const auto inView = [&] {
    const auto cards = grid().visibleItems();
    return std::pair(cards.front().first, cards.back().first + 1);
  };

  QScrollBar* bar = grid().verticalScrollBar();
  // Jumping to the middle counts as a move down and leaves plenty of cards on both sides for the
  // checks in each direction.
  bar->setValue(bar->maximum() / 2);
  const auto [first, last] = inView();
  const int screen = last - first;
  // The manual clock never lets a card's own delayed load start: pictures come from the fetch ahead.
  EXPECT_TRUE(runUntil([&] {
    // Marked anew on every poll, so the grid counts as moving until the pictures are there.
    GalleryScrollActivity::markScrolling();
    return shownWithPictures();
  }));
  // The first card below the view is `last`, so this one lies a whole screen further down.
  ASSERT_TRUE(runUntil([&] { return askedPaths().contains(store->stacks()[size_t(last + screen)].filePath()); }));
  EXPECT_FALSE(askedPaths().contains(store->stacks()[size_t(first - 1)].filePath())) << "nothing above on the way down";

  // Three card sides, a little less than three rows, are enough to turn the direction upwards.
  bar->setValue(bar->value() - 3 * int(grid().gridLayout().itemSide()));
  const int upFirst = inView().first;
  EXPECT_TRUE(runUntil([&] {
    GalleryScrollActivity::markScrolling();
    return shownWithPictures();
  }));
  ASSERT_TRUE(runUntil([&] { return askedPaths().contains(store->stacks()[size_t(upFirst - screen)].filePath()); }));

  QMap<QString, int> times;
  for (const auto& request : fake.requests("GET", "api/thumbnail")) ++times[request.query.front().second];
  // The ranges fetched on the way down and up overlap, yet no photo may be requested twice.
  for (auto it = times.cbegin(); it != times.cend(); ++it) EXPECT_EQ(it.value(), 1) << it.key().toStdString();
  // Scroll activity is static and outlives this fixture, so it has to run out before the next
  // test.
  ASSERT_TRUE(runUntil([] { return !GalleryScrollActivity::isScrolling(); }));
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
  // The row of 168 to 174 comes within 30 of the end at 200, so the second page is requested.
  grid().scrollToItem(174);
  ASSERT_TRUE(runUntil([&] { return store->stacks().size() == 400; }));
  settle();
  // Still two after settling: the cards in view ask for that page just once.
  EXPECT_EQ(pageRequests(), 2);
  EXPECT_EQ(grid().itemCount(), 400);
}

TEST_F(NativeGalleryGridSyncTest, TheStoresFillModeSpringsTheGrid) {
  // A stored reduce-motion choice could suppress the spring, so it is removed before the grid
  // opens.
  Settings::shared().remove(Appearance::kReduceMotionKey);
  open(20);
  SteppedAnimationTime time;
  EXPECT_TRUE(grid().aspectFill());
  store->setAspectFillMode(false);
  QCoreApplication::processEvents();
  EXPECT_FALSE(grid().aspectFill());
  // The mode switches at once while the drawn progress lags behind; it reaches 0, whole pictures,
  // only when the stepped time runs.
  EXPECT_TRUE(grid().isAspectFillAnimating());
  time.run(1);
  EXPECT_EQ(grid().aspectFillProgress(), 0);

  // A grid opened on whole pictures starts there.
  view = std::make_unique<NativeGalleryView>(*store, *loader, clock);
  EXPECT_EQ(view->collectionView().aspectFillProgress(), 0);
}

}  // namespace
