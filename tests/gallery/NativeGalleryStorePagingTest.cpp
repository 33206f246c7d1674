/*
 * Checks how the gallery store fetches, replaces and extends its list of stacks, and what filters,
 * search, errors and a saved snapshot do to it. Each test scripts the fake service's replies,
 * calls a store method, waits until neither a load nor a next page is pending, and then reads the
 * store and the recorded queries. Pages hold 120 stacks; the total in a reply decides whether more
 * can be asked for. Two settings keys and one snapshot file outlive a store, so the fixture clears
 * them before each test. The manual clock matters only where the store delays its own work.
 */
#include "gallery/NativeGalleryStore.h"

#include "core/Json.h"
#include "core/Paths.h"
#include "core/Settings.h"

#include "EventLoop.h"
#include "Settle.h"
#include "FakeService.h"
#include "GalleryJson.h"
#include "ManualClock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>


#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

using Query = QList<std::pair<QString, QString>>;

// A page of stacks named prefix + index for indexes [from, from + count), with its total.
QJsonObject page(const QString& prefix, int from, int count, std::optional<qint64> total = std::nullopt) {
  return GalleryJson::page(GalleryJson::stacks(prefix, from, count), total);
}

// Flattens the list to its ids in display order, so a comparison checks which stacks are held as
// well as their sequence.
QStringList ids(const NativeGalleryStore& store) {
  QStringList out;
  for (const GalleryStack& stack : store.stacks()) out << stack.stackId;
  return out;
}

class NativeGalleryStorePagingTest : public ::testing::Test {
 protected:
  // The two switches are kept in the shared settings and the snapshot on disk, where a new store
  // would find them. Clearing them gives each test a store with both switches off and no snapshot.
  void SetUp() override {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    Settings::shared().remove(NativeGalleryStore::kPhotographyOnlyKey);
    Settings::shared().remove(NativeGalleryStore::kRawOnlyKey);
    QFile::remove(snapshotPath());
  }

  static QString snapshotPath() { return Paths::dataDir() + QStringLiteral("/native-gallery-snapshot.json"); }

  std::unique_ptr<NativeGalleryStore> makeStore() { return std::make_unique<NativeGalleryStore>(fake.baseUrl(), clock); }
  // Sets the reply for gallery requests from here on, so a test calls it again before the step
  // that should see other data. The delay holds back the reply, which lets a test act while a
  // request is still pending.
  void onGallery(const QJsonObject& reply, std::chrono::milliseconds delay = 0ms) {
    fake.on("GET", "api/gallery", {200, GalleryJson::compact(reply), delay});
  }
  static bool idle(const NativeGalleryStore& store) { return !store.isLoading() && !store.isLoadingMore(); }
  // Only sees work that has already begun: a store that has not started loading counts as idle at
  // once. Store methods set their loading flags before they return, so calling this straight after
  // them is enough.
  static void settle(const NativeGalleryStore& store) { ASSERT_TRUE(runUntil([&] { return idle(store); })); }
  // Takes the last recorded request, so at least one to that path must have been made.
  Query lastQuery(const QString& path) const { return fake.requests("GET", path).back().query; }

  FakeService fake;
  ManualClock clock;
};

TEST_F(NativeGalleryStorePagingTest, RequestQueriesInOrder) {
  const QByteArray page0 = GalleryJson::compact(page("s", 0, 1, 1));
  fake.on("GET", "api/gallery", {200, page0});
  fake.on("GET", "api/search", {200, page0});
  const auto store = makeStore();

  store->reload();
  settle(*store);
  EXPECT_EQ(lastQuery("api/gallery"), (Query{{"category", "ALL"},
                                             {"camera", "ALL"},
                                             {"source", "ALL"},
                                             {"year", "ALL"},
                                             {"month", "ALL"},
                                             {"limit", "120"},
                                             {"offset", "0"},
                                             {"online_only", "1"}}));

  // Each setter starts a load of its own. Settling in between makes the last recorded query the
  // one that carries the three changes together.
  store->setRawOnly(true);
  settle(*store);
  store->setPhotographyOnly(true);
  settle(*store);
  store->applyYear("2024");
  settle(*store);
  EXPECT_EQ(lastQuery("api/gallery"), (Query{{"category", "ALL"},
                                             {"camera", "ALL"},
                                             {"source", "ALL"},
                                             {"year", "2024"},
                                             {"month", "ALL"},
                                             {"limit", "120"},
                                             {"offset", "0"},
                                             {"online_only", "1"},
                                             {"photography_only", "1"},
                                             {"raw_only", "1"}}));
  EXPECT_TRUE(Settings::shared().boolValue(NativeGalleryStore::kPhotographyOnlyKey));
  EXPECT_TRUE(Settings::shared().boolValue(NativeGalleryStore::kRawOnlyKey));

  // The search sends no filters, and its text arrives intact.
  store->search("  A+B & 旅行 #1\n");
  settle(*store);
  EXPECT_EQ(store->query(), "A+B & 旅行 #1");
  EXPECT_EQ(store->yearFilter(), "2024");
  EXPECT_EQ(lastQuery("api/search"), (Query{{"q", "A+B & 旅行 #1"},
                                            {"limit", "120"},
                                            {"offset", "0"},
                                            {"online_only", "1"},
                                            {"photography_only", "1"},
                                            {"raw_only", "1"}}));

  // Only white space: back to the gallery with the filters.
  const int galleryRequests = fake.count("GET", "api/gallery");
  store->search(" \t\n");
  settle(*store);
  EXPECT_EQ(store->query(), "");
  EXPECT_EQ(fake.count("GET", "api/gallery"), galleryRequests + 1);
  EXPECT_EQ(lastQuery("api/gallery")[3], (std::pair<QString, QString>("year", "2024")));
}

TEST_F(NativeGalleryStorePagingTest, PagesAppendUntilTheTotal) {
  // With a total of 130 the first page leaves 10 to fetch: 120 held is below 130, so there is
  // more; after the second page 130 equals the total and further calls send nothing.
  fake.onSequence("GET", "api/gallery",
                  {{200, GalleryJson::compact(page("s", 0, 120, 130))}, {200, GalleryJson::compact(page("s", 120, 10, 130))}});
  const auto store = makeStore();
  store->loadInitialIfNeeded();
  EXPECT_TRUE(store->isLoading());
  settle(*store);
  EXPECT_EQ(store->stacks().size(), 120u);
  EXPECT_TRUE(store->hasMore());
  // The token marks replacements of the list. It is remembered here to show that appending a page
  // leaves it unchanged.
  const qint64 token = store->reloadToken();

  store->loadMore();
  EXPECT_TRUE(store->isLoadingMore());
  store->loadMore();  // one next page at a time
  settle(*store);
  // Index 6 is the offset in the query order checked by RequestQueriesInOrder. It equals the
  // number of stacks already held.
  EXPECT_EQ(lastQuery("api/gallery")[6], (std::pair<QString, QString>("offset", "120")));
  EXPECT_EQ(store->stacks().size(), 130u);
  EXPECT_EQ(ids(*store).back(), "s129");
  EXPECT_FALSE(store->hasMore());
  EXPECT_EQ(store->reloadToken(), token);  // an append is no replacement

  store->loadMore();
  store->loadInitialIfNeeded();  // live data is in
  ASSERT_TRUE(runUntilIdle());
  EXPECT_EQ(fake.count("GET", "api/gallery"), 2);
}

TEST_F(NativeGalleryStorePagingTest, TotalsFromThePage) {
  const auto store = makeStore();
  // Without totals: the count held is the total, so nothing more is asked for.
  onGallery(page("s", 0, 3));
  store->reload();
  settle(*store);
  EXPECT_EQ(store->totalStacks(), 3);
  EXPECT_EQ(store->libraryTotalStacks(), 3);
  EXPECT_FALSE(store->hasMore());

  // Library figures win over the filtered ones.
  QJsonObject full = page("s", 0, 2);
  // The plain totals and the library totals are given different values, so each assertion shows
  // which of the two was taken: 2 stacks match the filter while the library figures say 900 stacks
  // and 1000 files.
  full["total_stacks"] = 2;
  full["library_total_stacks"] = 900;
  full["total_files"] = 2;
  full["total_size_mb"] = 10.5;
  full["ai_pending"] = 1;
  full["library_total_files"] = 1000;
  full["library_total_size_mb"] = 4096.0;
  full["library_ai_pending"] = 77;
  full["photography_hidden_stacks"] = 12;
  full["facets"] = QJsonObject{{"cameras", QJsonObject{{"Model_X1", 2}}}};
  onGallery(full);
  store->applyCamera("Model_X1");
  settle(*store);
  EXPECT_EQ(store->totalStacks(), 2);
  EXPECT_EQ(store->libraryTotalStacks(), 900);
  EXPECT_EQ(store->totalFiles(), 1000);
  EXPECT_DOUBLE_EQ(store->totalSizeMB(), 4096.0);
  EXPECT_EQ(store->aiPending(), 77);
  EXPECT_EQ(store->photographyHiddenStacks(), 12);
  EXPECT_EQ(store->facets().cameras->value("Model_X1"), 2);
  EXPECT_EQ(store->statusText(), "已显示 2 / 2 组");

  // A page without facets or library figures keeps the last ones.
  onGallery(page("t", 0, 1, 1));
  // The reply now holds only a stack and its total. The 900 stacks, 1000 files and camera facets
  // seen before must remain, since their absence from a page does not mean zero.
  store->clearAllFilters();
  settle(*store);
  EXPECT_EQ(store->libraryTotalStacks(), 900);
  EXPECT_EQ(store->totalFiles(), 1000);
  ASSERT_TRUE(store->facets().cameras);

  // Under "摄影模式" the figures the sidebar and the header show are the switches' view.
  full["view_total_stacks"] = 850;
  full["view_total_files"] = 930;
  onGallery(full);
  store->setPhotographyOnly(true);
  settle(*store);
  EXPECT_EQ(store->snapshotStats().totalFiles, 930);
  EXPECT_EQ(store->snapshotStats().totalStacks, 850);
  store->setPhotographyOnly(false);
  settle(*store);
  EXPECT_EQ(store->snapshotStats().totalFiles, 1000);
  EXPECT_EQ(store->snapshotStats().totalStacks, 900);
}

TEST_F(NativeGalleryStorePagingTest, ANewerRequestAlwaysWins) {
  const auto store = makeStore();
  // The first reload's reply comes last, and one of them fails late: neither shows.
  fake.onSequence("GET", "api/gallery",
                  {{200, GalleryJson::compact(page("old", 0, 2, 2)), 400ms},
                   {503, R"({"detail":"busy"})", 300ms},
                   {200, GalleryJson::compact(page("new", 0, 1, 1))}});
  // Each request reaches the service before the next is sent, so each gets its own reply.
  for (int sent = 1; sent <= 3; ++sent) {
    store->reload();
    ASSERT_TRUE(runUntil([&] { return fake.count("GET", "api/gallery") == sent; }));
  }
  settle(*store);
  EXPECT_EQ(ids(*store), QStringList{"new0"});
  ASSERT_TRUE(runUntilIdle());  // both late replies have landed
  EXPECT_EQ(fake.count("GET", "api/gallery"), 3);
  EXPECT_EQ(ids(*store), QStringList{"new0"});
  EXPECT_EQ(store->errorMessage(), std::nullopt);
  EXPECT_EQ(store->totalStacks(), 1);
}

TEST_F(NativeGalleryStorePagingTest, AFilterChangeSupersedesTheNextPage) {
  const auto store = makeStore();
  onGallery(page("s", 0, 120, 500));
  // Puts the store into source mode first, so that the same call further down changes nothing, and
  // so that the chip picked later is applied as a source filter.
  store->setFilterMode(GalleryFilterMode::source);
  settle(*store);
  onGallery(page("s", 120, 120, 500), 400ms);
  store->setFilterMode(GalleryFilterMode::source);
  EXPECT_FALSE(store->isLoading());  // same mode, no search: nothing happens
  store->loadMore();
  ASSERT_TRUE(store->isLoadingMore());
  const qint64 token = store->reloadToken();

  onGallery(page("cam", 0, 4, 4));
  store->selectChip(GalleryChip{"Model_X1", "Model_X1", 4, false});
  EXPECT_FALSE(store->isLoadingMore());
  EXPECT_TRUE(store->isLoading());
  EXPECT_EQ(store->stacks().size(), 120u);  // the old list stays until the new page arrives
  EXPECT_EQ(store->sourceFilter(), "Model_X1");
  settle(*store);
  EXPECT_EQ(ids(*store), (QStringList{"cam0", "cam1", "cam2", "cam3"}));
  // One replacement raises the token by exactly one; the dropped next page adds nothing to it.
  EXPECT_EQ(store->reloadToken(), token + 1);
  ASSERT_TRUE(runUntilIdle());
  EXPECT_EQ(store->stacks().size(), 4u);  // the late next page was dropped
  EXPECT_FALSE(store->hasMore());
}

TEST_F(NativeGalleryStorePagingTest, ErrorsAreShownAsValues) {
  struct Case {
    const char* name;
    FakeService::Reply reply;
    QString expected;
  };
  // A bad status is reported by its number, while a 200 that cannot be read gives the format
  // error. That covers text that is not JSON as well as a stack holding nothing but its id.
  const Case cases[] = {
      {"status", {503, R"({"detail":"busy"})"}, "本地服务返回 503，请稍后重试。"},
      {"undecodable", {200, R"({"stacks":[{"stack_id":"x"}]})"}, "图库加载失败：未能读取数据，因为它的格式不正确。"},
      {"not json", {200, "<html>"}, "图库加载失败：未能读取数据，因为它的格式不正确。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto store = makeStore();
    onGallery(page("s", 0, 120, 300));
    store->reload();
    settle(*store);
    // A failed next page leaves the loaded pages in place.
    fake.on("GET", "api/gallery", c.reply);
    // The first page succeeded with 120 of 300, so only the append fails. The list, the total and
    // hasMore() stay as they were, which leaves a later loadMore() possible.
    store->loadMore();
    settle(*store);
    EXPECT_EQ(store->errorMessage(), c.expected);
    EXPECT_EQ(store->stacks().size(), 120u);
    EXPECT_TRUE(store->hasMore());
    EXPECT_EQ(store->totalStacks(), 300);
  }

  // No service at all: the transport's own text.
  fake.on("GET", "api/gallery", {200, "{}"});
  // Aimed at a loopback port where no service is expected, so the connection itself fails and the
  // fake service's reply plays no part.
  const auto unreachable = std::make_unique<NativeGalleryStore>(QUrl("http://127.0.0.1:1"), clock);
  unreachable->reload();
  settle(*unreachable);
  EXPECT_EQ(unreachable->errorMessage(), "图库加载失败：未能连接到服务器。");
  EXPECT_FALSE(unreachable->isShowingSnapshot());

  EXPECT_EQ(NativeGalleryStore::friendlyError(GalleryError::badURL()), "图库请求地址无效。");
  EXPECT_EQ(NativeGalleryStore::friendlyError(GalleryError::http(-1)), "本地服务返回 -1，请稍后重试。");
}

TEST_F(NativeGalleryStorePagingTest, SnapshotStaysBehindAnEmptyFirstPage) {
  // A first run leaves a snapshot of two stacks.
  onGallery(page("s", 0, 2, 2));
  {
    // The inner scope destroys this store before the next one is made, so the second can learn of
    // the two stacks only from the file.
    const auto first = makeStore();
    first->reload();
    settle(*first);
  }
  ASSERT_TRUE(QFileInfo::exists(snapshotPath()));
  // Keeps the file's bytes for a comparison after the empty page. The existence check above comes
  // first, because a file that cannot be opened would yield an empty array here.
  const QByteArray saved = [] {
    QFile file(snapshotPath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }();

  // The next start shows it; the service, still indexing, answers with nothing.
  onGallery(page("s", 0, 0, 0));
  const auto store = makeStore();
  ASSERT_TRUE(store->isShowingSnapshot());
  store->loadMore();  // never while the snapshot is shown
  store->loadInitialIfNeeded();
  settle(*store);
  // The last request has offset 0. A next page behind the two snapshot stacks would have asked for
  // offset 2, so loadMore() was ignored.
  EXPECT_EQ(fake.requests("GET", "api/gallery").back().query[6].second, "0");
  EXPECT_EQ(ids(*store), (QStringList{"s0", "s1"}));
  EXPECT_TRUE(store->isShowingSnapshot());
  EXPECT_EQ(store->errorMessage(), "图库仍在准备，已保留上次快照。");
  EXPECT_EQ(store->totalStacks(), 2);
  QFile file(snapshotPath());
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  // Compared byte for byte: the empty page must neither rewrite nor delete the saved list, or the
  // next start would have nothing to show.
  EXPECT_EQ(file.readAll(), saved);

  // A failed retry behind the snapshot keeps it up too.
  fake.on("GET", "api/gallery", {500, "{}"});
  store->retryFromSnapshot();
  settle(*store);
  EXPECT_TRUE(store->isShowingSnapshot());
  EXPECT_EQ(store->errorMessage(), "本地服务返回 500，请稍后重试。");

  // After a filter change an empty page is the answer, and the batch selection ends.
  onGallery(page("s", 0, 0, 0));
  store->setIsBatchSelecting(true);
  // A filter set by the user turns an empty page into a real result. The same reply that was held
  // off before now clears the list, takes down the snapshot and removes its file.
  store->applySidebarCategory("风景");
  settle(*store);
  EXPECT_TRUE(store->stacks().empty());
  EXPECT_FALSE(store->isShowingSnapshot());
  EXPECT_FALSE(store->isBatchSelecting());
  EXPECT_EQ(store->filterMode(), GalleryFilterMode::scene);
  EXPECT_FALSE(QFileInfo::exists(snapshotPath()));
}

TEST_F(NativeGalleryStorePagingTest, FilterOperations) {
  onGallery(page("s", 0, 1, 1));
  const auto store = makeStore();
  // Counts gallery and search requests together once the store is idle. Comparing two results
  // shows whether a step sent a request, whichever of the two paths it used.
  const auto settleCount = [&] {
    settle(*store);
    return fake.count("GET", "api/gallery") + fake.count("GET", "api/search");
  };

  // Switching photographs-only on drops the filters that show only what it hides.
  store->applySidebarCategory("文档与截屏");
  settleCount();
  store->setPhotographyOnly(true);
  EXPECT_EQ(store->categoryFilter(), "ALL");
  settleCount();
  EXPECT_EQ(lastQuery("api/gallery")[0].second, "ALL");
  store->applySidebarSource("截图");
  int requests = settleCount();
  // The switch is already on, so this call neither sends a request nor drops the source filter.
  // Only a real change from off to on does that, as the pair of calls below shows.
  store->setPhotographyOnly(true);  // unchanged: nothing
  EXPECT_EQ(settleCount(), requests);
  EXPECT_EQ(store->sourceFilter(), "截图");
  store->setPhotographyOnly(false);
  EXPECT_EQ(store->sourceFilter(), "截图");  // switching off keeps it
  store->setPhotographyOnly(true);
  EXPECT_EQ(store->sourceFilter(), "ALL");
  settleCount();

  // The current mode with a search clears the search and the filters.
  store->applyYear("2021");
  settleCount();
  fake.on("GET", "api/search", {200, GalleryJson::compact(page("q", 0, 1))});
  store->search("sea");
  requests = settleCount();
  store->setFilterMode(GalleryFilterMode::timeline);
  EXPECT_EQ(store->query(), "");
  EXPECT_EQ(store->yearFilter(), "ALL");
  // Clearing the search and the year together costs a single request, not one for each.
  EXPECT_EQ(settleCount(), requests + 1);

  // clearSearch without a search does nothing; clearAllFilters keeps the mode.
  store->clearSearch();
  EXPECT_EQ(settleCount(), requests + 1);
  store->applyCamera("X100");
  settleCount();
  store->clearAllFilters();
  EXPECT_EQ(store->filterMode(), GalleryFilterMode::camera);
  EXPECT_EQ(store->cameraFilter(), "ALL");
}

TEST_F(NativeGalleryStorePagingTest, ChipsFollowTheBrowseMode) {
  QJsonObject reply = page("s", 0, 1);
  reply["library_total_stacks"] = 17;
  // Each facet tests one ordering rule. Years run from newest to oldest with "未知" last despite its
  // count of 9; sources go by count, then by name for the tie of a and b, and the empty name is
  // dropped; categories compare numbers by value, so img2 precedes img10. Cameras are left out,
  // which leaves just the chip for everything.
  reply["facets"] = QJsonObject{
      {"years", QJsonObject{{"2021", 5}, {"2024", 3}, {"未知", 9}}},
      {"sources", QJsonObject{{"b", 2}, {"a", 2}, {"", 8}, {"相机", 6}}},
      {"categories", QJsonObject{{"img10", 1}, {"img2", 1}}},
  };
  onGallery(reply);
  const auto store = makeStore();
  store->reload();
  settle(*store);

  struct Case {
    GalleryFilterMode mode;
    std::vector<GalleryChip> expected;
  };
  const Case cases[] = {
      {GalleryFilterMode::timeline,
       {{"ALL", "全部时间", 17, true}, {"2024", "2024", 3, false}, {"2021", "2021", 5, false}, {"未知", "未知", 9, false}}},
      {GalleryFilterMode::source,
       {{"ALL", "全部来源", 17, true}, {"相机", "相机", 6, false}, {"a", "a", 2, false}, {"b", "b", 2, false}}},
      {GalleryFilterMode::scene, {{"ALL", "全部照片", 17, true}, {"img2", "img2", 1, false}, {"img10", "img10", 1, false}}},
      {GalleryFilterMode::camera, {{"ALL", "全部设备", 17, true}}},
  };
  for (const Case& c : cases) {
    store->setFilterMode(c.mode);
    settle(*store);
    EXPECT_EQ(store->chips(), c.expected) << GalleryFilterModes::rawValue(c.mode).toStdString();
  }

  store->applyYear("2021");
  settle(*store);
  // The order is ALL, 2024, 2021, 未知, so index 2 is the chosen year. The ALL chip gives up its
  // selection once a filter is set.
  const auto chips = store->chips();
  EXPECT_FALSE(chips[0].selected);
  EXPECT_TRUE(chips[2].selected);
}

TEST_F(NativeGalleryStorePagingTest, UnclassifiedPhotosStartTheSceneRunOnce) {
  QJsonObject reply = page("s", 0, 1, 1);
  // Four photos in the unclassified category are what makes the store plan a run by itself; the
  // test never calls startAISceneRefresh().
  reply["facets"] = QJsonObject{{"categories", QJsonObject{{"未分类", 4}}}};
  onGallery(reply);
  fake.on("POST", "api/ai/apple_refresh", {200, R"({"status":"done","updated":0})"});
  const auto store = makeStore();
  store->reload();
  settle(*store);
  EXPECT_FALSE(store->isAISceneRunning());
  // The run waits on the clock after the page arrives: 1.1 s is too early, and 0.1 s more, 1.2 s
  // in all, must start it.
  clock.advance(1100ms);
  EXPECT_EQ(fake.count("POST", "api/ai/apple_refresh"), 0);
  clock.advance(100ms);
  ASSERT_TRUE(runUntil([&] { return fake.count("POST", "api/ai/apple_refresh") == 1 && !store->isAISceneRunning(); }));
  EXPECT_EQ(fake.requests("POST", "api/ai/apple_refresh")[0].query, (Query{{"limit", "0"}}));

  // The finished run reloaded; neither that page nor later ones schedule another run.
  settle(*store);
  store->reload();
  settle(*store);
  // The reloaded pages still list four unclassified photos, so the condition for a run holds
  // again. Five seconds is far beyond the delay, and the count must stay at one.
  clock.advance(5s);
  ASSERT_TRUE(runUntilIdle());
  EXPECT_EQ(fake.count("POST", "api/ai/apple_refresh"), 1);
}

TEST_F(NativeGalleryStorePagingTest, ThumbnailAddress) {
  const auto store = makeStore();
  const QUrl url = store->thumbnailURL("/照片/A+B #1&2.jpg", 480);
  EXPECT_EQ(url.path(), "/api/thumbnail");
  // Compared in encoded form, because the characters in the file name have a meaning in a query.
  // Left bare, "&" would end the path value, "#" would start the fragment and "+" could be read as
  // a space; they become %26, %23 and %2B.
  EXPECT_EQ(url.query(QUrl::FullyEncoded),
            "path=%2F%E7%85%A7%E7%89%87%2FA%2BB%20%231%262.jpg&size=480");
}

}  // namespace
