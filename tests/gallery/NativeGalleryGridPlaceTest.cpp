#include "NativeGalleryGridFixture.h"

#include "gallery/GalleryLiveRefresh.h"

#include <QScrollBar>

namespace {

using namespace std::chrono_literals;

FakeService::Reply pageOf(const QStringList& ids, int total = -1) {
  QJsonArray stacks;
  for (const QString& id : ids) stacks.append(GalleryJson::stack({.id = id}));
  return GalleryJson::reply(GalleryJson::page(stacks, total < 0 ? ids.size() : total));
}

QStringList names(const QString& prefix, int from, int count) {
  QStringList out;
  for (int i = from; i < from + count; ++i) out << prefix + QString::number(i);
  return out;
}

QString query(const FakeService::Request& request, const QString& key) {
  for (const auto& [k, v] : request.query)
    if (k == key) return v;
  return {};
}

class NativeGalleryGridPlaceTest : public NativeGalleryGridFixture {
 protected:
  // Two pages loaded (240 stacks), stack 140 at the top of the view 10 px scrolled out, s150
  // selected and the keyboard on s151.
  void openScrolled() {
    view.reset();
    store.reset();
    fake.onSequence("GET", "api/gallery", {page("s", 0, 120, 240), page("s", 120, 120, 240)});
    store = std::make_unique<NativeGalleryStore>(fake.baseUrl(), clock);
    store->reload();
    settle();
    store->loadMore();
    settle();
    ASSERT_EQ(store->stacks().size(), 240u);
    view = std::make_unique<NativeGalleryView>(*store, *loader, clock);
    view->resize(1036, 700);
    view->show();
    grid().layoutNow();
    grid().placeItem(140, -10);
    store->setSelection({"s150"});
    grid().keyboardFocusIndex = 151;
    QCoreApplication::processEvents();
    ASSERT_EQ(grid().topItem(), (std::pair<int, qreal>{140, -10}));
    fake.clearRequests();
  }
  int indexOf(const QString& id) const {
    for (int i = 0; i < int(view->stacks().size()); ++i)
      if (view->stacks()[size_t(i)].stackId == id) return i;
    return -1;
  }
};

// A refresh of the same view (after a Trash move, an AI run, an index change) reads as far as
// the list was loaded and keeps the first stack in view where it was, the selection and the
// keyboard focus; when that stack left, the next one still there takes its place.
TEST_F(NativeGalleryGridPlaceTest, ARefreshKeepsTheFirstStackInViewAndTheSelection) {
  QStringList trashedAbove = names("s", 0, 240);
  trashedAbove.removeAt(12);
  trashedAbove.removeAt(11);
  trashedAbove.removeAt(10);
  QStringList anchorGone = names("s", 0, 240);
  anchorGone.removeAt(140);
  const struct {
    const char* name;
    QStringList ids;
    QString top;
    qreal offset;
  } cases[] = {
      {"nothing changed", names("s", 0, 240), "s140", -10},
      {"three stacks above were trashed", trashedAbove, "s140", -10},
      {"the stack in view was trashed", anchorGone, "s141", 0},
      {"new photos arrived on top", names("n", 0, 7) + names("s", 0, 240), "s140", -10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    openScrolled();
    fake.on("GET", "api/gallery", pageOf(c.ids));
    store->refreshLivePreservingSnapshot();
    settle();
    const auto requests = fake.requests("GET", "api/gallery");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(query(requests[0], "offset"), "0");
    EXPECT_EQ(query(requests[0], "limit"), "240") << "as far as the list was loaded";
    ASSERT_EQ(view->stacks().size(), size_t(c.ids.size()));
    // The stack sits at the same height in the view (its row's; its column may change).
    EXPECT_EQ(grid().itemFrame(indexOf(c.top)).top() - grid().verticalScrollBar()->value(), c.offset);
    EXPECT_EQ(store->selectedIDs(), QSet<QString>{"s150"});
    EXPECT_EQ(grid().selectionIndexes(), std::set<int>{indexOf("s150")});
    EXPECT_EQ(grid().keyboardFocusIndex, indexOf("s151"));
    EXPECT_FALSE(store->isShowingSnapshot());
  }
}

TEST_F(NativeGalleryGridPlaceTest, AnotherViewStartsAtItsTop) {
  openScrolled();
  fake.on("GET", "api/gallery", pageOf(names("c", 0, 200)));
  store->applyCamera(QStringLiteral("X-T5"));
  settle();
  EXPECT_EQ(grid().verticalScrollBar()->value(), 0);
  EXPECT_EQ(grid().topItem()->first, 0);
}

// Past the largest request the refresh reads in turns and replaces the list once.
TEST_F(NativeGalleryGridPlaceTest, ARefreshBeyondOneRequestReadsInTurns) {
  fake.on("GET", "api/gallery", page("s", 0, 1300, 1300));
  store = std::make_unique<NativeGalleryStore>(fake.baseUrl(), clock);
  store->reload();
  settle();
  ASSERT_EQ(store->stacks().size(), 1300u);
  fake.clearRequests();
  // The index moved on between the turns: s999 comes again and is kept once.
  fake.onSequence("GET", "api/gallery", {pageOf(names("s", 0, 1000), 1300), pageOf(names("s", 999, 301), 1300)});
  int replaced = 0;
  QObject::connect(store.get(), &NativeGalleryStore::stacksChanged, [&] { ++replaced; });
  store->refreshLivePreservingSnapshot();
  settle();
  const auto requests = fake.requests("GET", "api/gallery");
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(query(requests[0], "limit"), "1000");
  EXPECT_EQ(query(requests[1], "offset"), "1000");
  EXPECT_EQ(query(requests[1], "limit"), "300");
  ASSERT_EQ(store->stacks().size(), 1300u);
  EXPECT_EQ(store->stacks().back().stackId, "s1299");
  EXPECT_EQ(replaced, 1);
  EXPECT_FALSE(store->hasMore());
}

// While a scan runs the watcher reports about once a second: the list is read again at most
// every ten seconds, the last report of a burst is not lost, and the scan's end reads it at once.
TEST_F(NativeGalleryGridPlaceTest, IndexChangesDuringAScanRefreshAtAPace) {
  open(120, 120);
  fake.clearRequests();
  GalleryLiveRefresh pacer(*store, clock);
  for (int second = 0; second < 25; ++second) {
    pacer.indexChanged(true);
    settle();
    EXPECT_FALSE(store->stacks().empty()) << "the grid never empties";
    clock.advance(1s);
  }
  settle();
  // At 0, 10 and 20 s; the trailing one of the last burst waits for 30 s.
  EXPECT_EQ(pageRequests(), 3);
  EXPECT_TRUE(pacer.hasTrailingRefresh());
  pacer.indexChanged(false);
  settle();
  EXPECT_EQ(pageRequests(), 4);
  EXPECT_FALSE(pacer.hasTrailingRefresh());
  clock.advance(10s);
  settle();
  EXPECT_EQ(pageRequests(), 4);

  // A refresh asked for while the store loads runs when that load ends.
  fake.on("GET", "api/gallery", [&] {
    auto slow = page("s", 0, 120, 120);
    slow.delay = 150ms;
    return slow;
  }());
  store->refreshLivePreservingSnapshot();
  pacer.refreshNow();
  settle();
  ASSERT_TRUE(runUntil([&] { return pageRequests() == 6 && !store->isLoading(); }));
}

}  // namespace
