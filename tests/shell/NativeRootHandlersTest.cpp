#include "RootViewFixture.h"

#include "shell/NativeRootHandlers.h"
#include "shell/NativeTabTour.h"

#include "bursts/NativeBurstsStore.h"
#include "bursts/NativeBurstsView.h"
#include "duplicates/NativeDuplicatesStore.h"
#include "duplicates/NativeDuplicatesView.h"
#include "gallery/GalleryLiveRefresh.h"
#include "onboarding/TabTourActivationState.h"

using namespace std::chrono_literals;

namespace {

class NativeRootHandlersTest : public RootViewFixture {
 protected:
  static void postIndexChanged(const QVariantMap& info) { NotificationHub::shared().post(Notifications::IndexChanged, info); }
  size_t callsFor(const QString& who) const {
    return size_t(std::count_if(indexCalls.begin(), indexCalls.end(), [&](const IndexCall& c) { return c.who == who; }));
  }
};

TEST_F(NativeRootHandlersTest, ChangedDomainsAreTheStringsOfAListOnly) {
  using D = QSet<QString>;
  const std::vector<std::pair<QVariant, D>> cases{
      {QStringList{"duplicates", "bursts"}, D{"duplicates", "bursts"}},
      {QVariantList{"duplicates", "gallery"}, D{"duplicates", "gallery"}},
      {QVariantList{}, D{}},
      {QVariantList{"duplicates", 3}, D{}},
      {QString("duplicates"), D{}},
      {42, D{}},
      {QVariant(), D{}},
  };
  for (const auto& [value, domains] : cases) {
    QVariantMap info;
    if (value.isValid()) info.insert(Notifications::ChangedDomainsKey, value);
    EXPECT_EQ(NativeRootHandlers::changedDomains(info), domains) << value.toString().toStdString();
  }
}

TEST_F(NativeRootHandlersTest, IndexChangeWaitsForTheServiceThenReachesEveryWorkspaceAndReloadsTheOneInFront) {
  NativeRootView& view = makeRoot();
  postIndexChanged({{Notifications::ChangedDomainsKey, QStringList{"duplicates"}}});
  drainEvents();
  EXPECT_TRUE(indexCalls.empty());  // still starting: nothing at all
  EXPECT_FALSE(view.gallery().isLoading());
  EXPECT_EQ(fake.count("GET", "api/gallery"), 0);

  showReady();
  struct Case {
    NativeTab front;
    QVariantMap info;
    QSet<QString> domains;
  };
  const std::vector<Case> cases{
      {NativeTab::gallery, {{Notifications::ChangedDomainsKey, QStringList{"duplicates"}}}, {"duplicates"}},
      {NativeTab::duplicates, {{Notifications::ChangedDomainsKey, QStringList{"duplicates"}}}, {"duplicates"}},
      {NativeTab::cull, {{Notifications::ChangedDomainsKey, QVariantList{"bursts", "gallery"}}}, {"bursts", "gallery"}},
      {NativeTab::map, {}, {}},
      {NativeTab::bursts, {{Notifications::ChangedDomainsKey, QString("bursts")}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(NativeTabs::rawValue(c.front).toStdString());
    view.selectTab(c.front);
    drainEvents();  // the tab's load comes by a zero-time timer
    ASSERT_TRUE(runUntil([&] { return !view.gallery().isLoading(); }));
    clearCalls();
    postIndexChanged(c.info);
    // Every workspace hears of it, in front or not; the tab-less module too.
    ASSERT_EQ(indexCalls.size(), NativeTabs::allCases().size() + 1);
    for (const IndexCall& call : indexCalls) {
      EXPECT_EQ(call.inFront, call.who == NativeTabs::rawValue(c.front)) << call.who.toStdString();
      EXPECT_EQ(call.domains, c.domains);
    }
    EXPECT_EQ(callsFor("module"), 1u);
    ASSERT_TRUE(runUntil([&] { return statsRequests() == 1; }));
    // The window's gallery reloads when it is in front only. The reload is awaited, not
    // given a fixed time: on a busy machine it lands late, in the next case's count.
    if (c.front == NativeTab::gallery) {
      ASSERT_TRUE(runUntil([&] { return galleryRequests() >= 1 && !view.gallery().isLoading(); }));
    }
    // A reload is asked at once or not at all: none under way means none will come.
    drainEvents();
    EXPECT_FALSE(view.gallery().isLoading());
    EXPECT_EQ(galleryRequests(), c.front == NativeTab::gallery ? 1 : 0);
  }
}

// The bursts and duplicates workspaces hear of index changes through their hooks, as the
// others do: the one in front reads its list again (forced), the one behind is marked stale
// only when its domain is named, and nothing reaches them before the service is ready.
TEST_F(NativeRootHandlersTest, BurstsAndDuplicatesFollowTheIndexThroughTheirHooks) {
  NativeBurstsView::registerWorkspace(registry);
  NativeDuplicatesView::registerWorkspace(registry);
  fake.on("GET", "api/bursts", {200, R"({"burst_groups": [[{"file_path": "/b/1"}, {"file_path": "/b/2"}]]})"});
  fake.on("GET", "api/cache/revision-state", {200, R"({"db_revision": 3})"});
  NativeRootView& view = makeRoot();
  const auto forcedBursts = [&] {
    int n = 0;
    for (const auto& r : fake.requests("GET", "api/bursts")) n += r.query.contains(std::pair<QString, QString>("refresh", "1"));
    return n;
  };
  postIndexChanged({{Notifications::ChangedDomainsKey, QStringList{"bursts"}}});
  drainEvents();
  EXPECT_EQ(fake.count("GET", "api/bursts"), 0);

  showReady();
  view.selectTab(NativeTab::bursts);
  auto* bursts = view.findChild<NativeBurstsStore*>();
  ASSERT_TRUE(bursts);
  ASSERT_TRUE(runUntil([&] { return bursts->hasLoadedOnce() && !bursts->isLoading(); }));
  fake.clearRequests();

  // In front: a forced reload, whatever the domains say (none named here).
  postIndexChanged({});
  ASSERT_TRUE(runUntil([&] { return forcedBursts() == 1; }));
  ASSERT_TRUE(runUntil([&] { return !bursts->isLoading(); }));
  EXPECT_TRUE(bursts->hasLoadedOnce());

  // Behind: no request; stale only when "bursts" is named as a list of strings.
  view.selectTab(NativeTab::gallery);
  drainEvents();
  fake.clearRequests();
  postIndexChanged({{Notifications::ChangedDomainsKey, QString("bursts")}});
  drainEvents();
  EXPECT_TRUE(bursts->hasLoadedOnce());
  postIndexChanged({{Notifications::ChangedDomainsKey, QStringList{"bursts"}}});
  drainEvents();
  EXPECT_FALSE(bursts->hasLoadedOnce());
  EXPECT_FALSE(bursts->isLoading());
  EXPECT_EQ(fake.count("GET", "api/bursts"), 0);

  // Duplicates: its store, once made, is marked stale behind and reloaded in front.
  view.selectTab(NativeTab::duplicates);
  auto* duplicates = view.findChild<NativeDuplicatesStore*>();
  ASSERT_TRUE(duplicates);
  ASSERT_TRUE(runUntil([&] { return !duplicates->isLoading(); }));
  fake.clearRequests();
  postIndexChanged({});
  ASSERT_TRUE(runUntil([&] { return fake.count("GET", "api/duplicates/strict") == 1; }));
}

// During a scan the watcher reports about once a second: the gallery in front keeps its list
// and is read again at a pace, and at once when the scan has ended.
TEST_F(NativeRootHandlersTest, IndexChangesDuringAScanRefreshTheGalleryAtAPace) {
  NativeRootView& view = makeRoot();
  showReady();
  view.selectTab(NativeTab::gallery);
  ASSERT_TRUE(runUntil([&] { return galleryRequests() >= 1 && !view.gallery().isLoading(); }));
  runFor(30ms);
  clearCalls();
  // Left timed: the pace is a fixed interval of the shared refresher, with no clock to hand in.
  for (int i = 0; i < 5; ++i) {
    postIndexChanged({{Notifications::ScanRunningKey, true}});
    runFor(30ms);
    EXPECT_FALSE(view.gallery().stacks().empty()) << "the grid never empties";
  }
  EXPECT_EQ(galleryRequests(), 1);
  postIndexChanged({{Notifications::ScanRunningKey, false}});
  ASSERT_TRUE(runUntil([&] { return galleryRequests() == 2; }));
  EXPECT_FALSE(view.handlers().galleryRefresh().hasTrailingRefresh());
}

TEST_F(NativeRootHandlersTest, AGalleryThatMissedAnIndexChangeReloadsWhenATabShowingItComesToTheFront) {
  NativeRootView& view = makeRoot();
  showReady();
  view.selectTab(NativeTab::map);
  drainEvents();
  ASSERT_TRUE(runUntil([&] { return !view.gallery().isLoading(); }));
  clearCalls();
  postIndexChanged({});
  EXPECT_TRUE(view.handlers().galleryIsStale());
  // The change asks for the totals; the gallery behind waits.
  ASSERT_TRUE(runUntil([&] { return statsRequests() == 1; }));
  drainEvents();
  EXPECT_FALSE(view.gallery().isLoading());
  EXPECT_EQ(galleryRequests(), 0);
  clearCalls();
  view.selectTab(NativeTab::review);  // shows the gallery's stacks
  ASSERT_TRUE(runUntil([&] { return galleryRequests() == 1; }));
  EXPECT_FALSE(view.handlers().galleryIsStale());
  ASSERT_TRUE(runUntil([&] { return !view.gallery().isLoading(); }));
  view.selectTab(NativeTab::gallery);
  drainEvents();  // the tab's load comes by a zero-time timer
  EXPECT_FALSE(view.gallery().isLoading());
  EXPECT_EQ(galleryRequests(), 1);  // loaded already: no second reload
}

TEST_F(NativeRootHandlersTest, VolumesDuringStartUpAreHeldAndReportedOnceTheServiceIsReady) {
  NativeRootView& view = makeRoot();
  emit volumes.mounted("CARD", "/media/u/CARD");
  emit volumes.mounted("", "/media/u/TMP");
  emit volumes.unmounted("", "/media/u/TMP");        // came and went: nobody needs to hear of it
  emit volumes.unmounted("Backup", "/mnt/Backup");  // went while starting
  EXPECT_TRUE(volumeCalls.empty());
  ASSERT_EQ(view.handlers().pendingVolumes().size(), 2);

  showReady();
  ASSERT_TRUE(runUntil([&] { return !volumeCalls.empty(); }));
  // The watcher first, then every workspace and the module, for each held volume in order.
  const size_t perVolume = 1 + NativeTabs::allCases().size() + 1;
  ASSERT_EQ(volumeCalls.size(), 2 * perVolume);
  EXPECT_EQ(volumeCalls[0].who, "watcher");
  EXPECT_TRUE(volumeCalls[0].mounted);
  EXPECT_EQ(volumeCalls[0].name, "CARD");
  EXPECT_EQ(volumeCalls[0].path, "/media/u/CARD");
  EXPECT_EQ(volumeCalls[perVolume].who, "watcher");
  EXPECT_FALSE(volumeCalls[perVolume].mounted);
  EXPECT_EQ(volumeCalls[perVolume].path, "/mnt/Backup");
  EXPECT_TRUE(view.handlers().pendingVolumes().isEmpty());
  // Readiness asks for the totals and the first page, each held volume for the totals and a
  // refresh (refreshes asked during a load are joined). The count starts again only once all of
  // them have landed: nothing loads, none waits its turn, and a round trip brings no new request.
  bool settled = false;
  for (int round = 0; round < 40 && !settled; ++round) {
    ASSERT_TRUE(runUntil([&] {
      return statsRequests() >= 1 && galleryRequests() >= 1 && !view.gallery().isLoading() &&
             !view.handlers().galleryRefresh().hasTrailingRefresh();
    }));
    const int stats = statsRequests();
    const int pages = galleryRequests();
    fake.awaitAskedSoFar();
    settled = !view.gallery().isLoading() && !view.handlers().galleryRefresh().hasTrailingRefresh() &&
              statsRequests() == stats && galleryRequests() == pages;
  }
  ASSERT_TRUE(settled);

  // Once ready, a volume is reported at once; the totals and the library follow.
  clearCalls();
  emit volumes.unmounted("CARD", "/media/u/CARD");
  ASSERT_EQ(volumeCalls.size(), perVolume);
  EXPECT_EQ(volumeCalls.back().who, "module");
  ASSERT_TRUE(runUntil([&] { return statsRequests() == 1 && galleryRequests() == 1; }));
}

TEST_F(NativeRootHandlersTest, RefreshGalleryReloadsTheLibraryInEveryPhaseAndTellsEveryWorkspace) {
  NativeRootView& view = makeRoot();
  NotificationHub::shared().post(Notifications::RefreshGallery);
  EXPECT_EQ(refreshed.size(), qsizetype(NativeTabs::allCases().size() + 1));
  ASSERT_TRUE(runUntil([&] { return galleryRequests() == 1; }));
  EXPECT_EQ(view.selectedTab(), NativeTab::gallery);
}

TEST_F(NativeRootHandlersTest, ATourProgressResetEndsTheShownTourAndStartsTheTabsTourAgain) {
  TabTourCatalog::setSource([](NativeTab) { return QList<TabTourCatalog::Step>{{"a", "一", ""}, {"b", "二", ""}}; });
  Settings::shared().setValue(NativeRootView::kOnboardingCompletedKey, true);
  NativeRootView& view = makeRoot();
  showReady();
  view.selectTab(NativeTab::cull);
  ASSERT_TRUE(runUntil([&] { return view.tour().activeTab() == NativeTab::cull; }));
  EXPECT_TRUE(TabTourActivationState::shared().isActive());
  view.tour().step(1);
  view.tour().finish();
  EXPECT_TRUE(TabTourProgress::hasSeen(NativeTab::cull));
  view.selectTab(NativeTab::cull);  // seen: not offered again
  runPastTimer(std::chrono::milliseconds(NativeRootView::kTourOnNewTabMs));
  EXPECT_FALSE(view.tour().activeTab());

  TabTourProgress::resetAll();  // as the settings window resets the tours
  NotificationHub::shared().post(Notifications::TabTourReset);
  EXPECT_FALSE(view.tour().activeTab());
  ASSERT_TRUE(runUntil([&] { return view.tour().activeTab() == NativeTab::cull; }));
  EXPECT_EQ(view.tour().activeStep(), 0);
  TabTourProgress::resetAll();  // while shown: ends it, unseen, and offers it again
  NotificationHub::shared().post(Notifications::TabTourReset);
  EXPECT_FALSE(view.tour().activeTab());
  EXPECT_FALSE(TabTourActivationState::shared().isActive());
  ASSERT_TRUE(runUntil([&] { return view.tour().activeTab() == NativeTab::cull; }));
  view.tour().finish();
}

}  // namespace
