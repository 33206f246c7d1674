/*
 * Runs a whole root view against a fake local service and checks how selection, start-up phase,
 * page deck and sidebar follow one another. The fake's progress answer decides the engine's phase,
 * the phase decides which detail the view shows, and once ready the deck calls the workspace
 * hooks, which count themselves in the fixture's maps. A test makes the root first and turns the
 * service ready only when it needs pages, so behaviour before readiness can be checked too. Much
 * of the work arrives through the event loop: expected results are awaited, and absent ones are
 * checked after events have been drained.
 */
#include "design/NativeDockMagnificationList.h"
#include "shell/NativeFailureView.h"
#include "shell/NativeRootView.h"
#include "shell/NativeSidebar.h"
#include "shell/NativeStartupView.h"
#include "shell/NativeWorkspaceDeck.h"
#include "shell/WorkspacePlaceholderPage.h"
#include "shell/WorkspaceVisibilityState.h"

#include "core/NotificationHub.h"
#include "core/WorkspaceRegistry.h"
#include "gallery/NativeGalleryStore.h"
#include "map/NativeMapStore.h"
#include "EventLoop.h"
#include "FakeService.h"
#include "TestEngine.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <map>
#include <memory>

using namespace std::chrono_literals;

namespace {

class NativeRootViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The service does not answer yet; with no runtime to launch the boot fails at once.
    fake.on("GET", "api/gallery/progress", {500, "{}"});
    // The failing answer is set before the engine exists, so however early it asks, it cannot
    // become ready by chance.
    engine = std::make_unique<NativeEngine>(engineOptionsOver(fake.baseUrl(), dir.path()));
    // Counting workspaces for two tabs; the others stay placeholders.
    for (NativeTab tab : {NativeTab::gallery, NativeTab::cull}) {
      // The hooks run long after this loop, so the tab is captured by value; the counters are
      // reached through the fixture, which outlives the root.
      registry.registerWorkspace(tab, {
          .build = [this, tab](WorkspaceContext&) -> QWidget* {
            ++builds[tab];
            // A line edit can hold typed text, which later shows whether the same page came back
            // or a new one was built.
            return new QLineEdit;
          },
          .load = [this, tab](WorkspaceContext&) { ++loads[tab]; },
          .ready = [this, tab](WorkspaceContext&) { ++readies[tab]; },
      });
    }
  }

  // Leaves the window hidden, so a test can look at the state before the first show. The reference
  // is good until the next call or the end of the test.
  NativeRootView& makeRoot(NativeRootView::Dependencies dependencies = {}) {
    root = std::make_unique<NativeRootView>(*engine, registry, std::move(dependencies));
    root->resize(1200, 800);
    return *root;
  }

  // Needs makeRoot() first. The good answer is in place before the window shows. A failed
  // assertion here leaves only this helper, not the test that called it.
  void showAndWaitForReady() {
    fake.on("GET", "api/gallery/progress", {200, "{}"});
    root->show();
    ASSERT_TRUE(runUntil([&] { return engine->phase().isReady(); }));
  }

  // An invalid value posts the notification without the tab key at all, so QVariant() stands for a
  // missing key rather than an empty one.
  static void requestTab(const QVariant& value) {
    QVariantMap info;
    if (value.isValid()) info.insert(Notifications::TabKey, value);
    NotificationHub::shared().post(Notifications::TabRequested, info);
  }

  // Members are destroyed from the last to the first: the root goes before the counters, registry,
  // engine and service it works with.
  QTemporaryDir dir;
  FakeService fake;
  std::unique_ptr<NativeEngine> engine;
  WorkspaceRegistry registry;
  // Reading a count with [] inserts a zero entry, so a check that a map is empty must come before
  // any such read.
  std::map<NativeTab, int> builds, loads, readies;
  std::unique_ptr<NativeRootView> root;
};

TEST_F(NativeRootViewTest, TabRequestSelectsTheTabAndPublishesItAndOddValuesChangeNothing) {
  NativeRootView& view = makeRoot();
  EXPECT_EQ(view.selectedTab(), NativeTab::gallery);

  requestTab(QStringLiteral("review"));
  EXPECT_EQ(view.selectedTab(), NativeTab::review);
  EXPECT_EQ(WorkspaceVisibilityState::shared().activeTab(), NativeTab::review);
  EXPECT_EQ(view.title(), "去留");
  // Not built here, so a placeholder stands in: the title bar promises none of its features.
  EXPECT_EQ(view.subtitle(), "");

  // An unknown name, a wrong capital, a number, a valid name inside a list, and no key. Review is
  // in front rather than the initial gallery, so falling back to the default tab would be noticed
  // as well.
  for (const QVariant& odd : {QVariant(QStringLiteral("settings")), QVariant(QStringLiteral("Gallery")), QVariant(3),
                              QVariant(QStringList{"cull"}), QVariant()}) {
    requestTab(odd);
    EXPECT_EQ(view.selectedTab(), NativeTab::review) << odd.toString().toStdString();
  }

  // The sidebar highlights the selected workspace.
  ASSERT_TRUE(runUntil([&] { return view.sidebar()->workspaceList()->items()[2].selected; }));
  EXPECT_FALSE(view.sidebar()->workspaceList()->items()[0].selected);

  // A click on a workspace row routes the same way.
  auto* list = view.sidebar()->workspaceList();
  // Sets the same rows again with a handler of the test's own; each row's id must be a tab's raw
  // value, since the result is dereferenced unchecked.
  list->setItems(list->items(), true, [&](const QString& id) { view.selectTab(*NativeTabs::fromRawValue(id)); });
  view.show();
  // The height comes from the dock's own model, so the click follows its layout. Row 7 must be
  // duplicates: reordering the tabs means changing this number.
  QTest::mouseClick(list, Qt::LeftButton, {}, QPoint(60, int(DockMagnificationModel::rowCentre(7))));
  EXPECT_EQ(view.selectedTab(), NativeTab::duplicates);
  EXPECT_EQ(WorkspaceVisibilityState::shared().activeTab(), NativeTab::duplicates);
}

// The first window asks for 1480 × 920 (at least 1180 × 760) but fits the screen it opens on,
// so nothing of its toolbar lies past the screen's edge on a 1280-wide display.
TEST_F(NativeRootViewTest, TheFirstWindowFitsTheScreenItOpensOn) {
  // makeRoot() is not used because its fixed 1200 × 800 would hide the size under test. The layout
  // gives the root to this window, which deletes it before the engine and registry go.
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new NativeRootView(*engine, registry));
  window.show();
  QApplication::processEvents();
  const QRect screen = window.screen()->availableGeometry();
  EXPECT_LE(window.width(), screen.width());
  EXPECT_LE(window.height(), screen.height());
  // The frame is measured, not just the content, so a title bar or border past the edge fails too.
  EXPECT_TRUE(screen.contains(window.frameGeometry())) << "nothing past the screen's edges";
}

TEST_F(NativeRootViewTest, StartingShowsTheStartupViewAndEveryTabWaitsForTheService) {
  NativeRootView& view = makeRoot();
  EXPECT_EQ(view.detail(), NativeRootView::Detail::startup);
  ASSERT_NE(view.startupView(), nullptr);
  EXPECT_EQ(view.deck(), nullptr);
  // The choice is accepted during start-up, but no page is built for it.
  view.selectTab(NativeTab::cull);
  EXPECT_EQ(view.detail(), NativeRootView::Detail::startup);
  EXPECT_TRUE(builds.empty());
  // Facet lists wait for the service; the workspace list does not.
  EXPECT_FALSE(view.sidebar()->sourceList()->isListEnabled());
  EXPECT_TRUE(view.sidebar()->workspaceList()->isListEnabled());
}

// The window content's launch task, the map store's first load, runs once the window shows
// and the service is ready, before the map is ever opened; showing the window again does not
// run it again.
TEST_F(NativeRootViewTest, TheLaunchTaskLoadsTheMapStoreOnceTheServiceIsReady) {
  fake.on("GET", "api/map/stats", {200, R"({"total_photos":0,"located":0,"pending":0,"is_backfilling":false})"});
  fake.on("GET", "api/map/photos", {200, R"({"photos":[],"total":0})"});
  NativeMapStore store(fake.baseUrl());
  int launches = 0;
  NativeRootView& view = makeRoot({.launchTask = [&] {
    ++launches;
    store.load();
  }});
  QCoreApplication::processEvents();
  EXPECT_EQ(launches, 0) << "not before the window shows";
  showAndWaitForReady();
  ASSERT_TRUE(runUntil([&] { return launches == 1; }));
  ASSERT_TRUE(runUntil([&] { return fake.count("GET", "api/map/photos") == 1 && !store.isLoading(); }));
  EXPECT_EQ(fake.count("GET", "api/map/stats"), 1);
  // The map was never in front, so the requests above came from the launch task and not from
  // opening the tab.
  EXPECT_NE(view.selectedTab(), NativeTab::map);
  view.hide();
  view.show();
  QCoreApplication::processEvents();
  EXPECT_EQ(launches, 1);
}

TEST_F(NativeRootViewTest, FailureShowsTheReasonAndRetryRecovers) {
  NativeRootView& view = makeRoot();
  view.show();
  ASSERT_TRUE(runUntil([&] { return engine->phase().isFailed(); }));
  // The view follows the engine's phase, so its failure page is awaited separately after the phase
  // itself.
  ASSERT_TRUE(runUntil([&] { return view.failureView() != nullptr; }));
  EXPECT_EQ(view.detail(), NativeRootView::Detail::failure);
  EXPECT_EQ(view.failureView()->message(), engine->phase().message());
  EXPECT_FALSE(view.failureView()->message().isEmpty());

  // The answer changes before the click, because the retry asks the service again.
  fake.on("GET", "api/gallery/progress", {200, "{}"});
  QTest::mouseClick(view.failureView()->retryButton(), Qt::LeftButton);
  ASSERT_TRUE(runUntil([&] { return engine->phase().isReady(); }));
  EXPECT_EQ(view.detail(), NativeRootView::Detail::workspace);
  ASSERT_NE(view.deck(), nullptr);
  EXPECT_EQ(view.deck()->currentTab(), NativeTab::gallery);
  EXPECT_EQ(builds[NativeTab::gallery], 1);
  // Readiness reaches cull although it was never selected; being ready does not depend on being in
  // front.
  EXPECT_EQ(readies[NativeTab::cull], 1);
  EXPECT_TRUE(view.sidebar()->sourceList()->isListEnabled());
}

TEST_F(NativeRootViewTest, TheDeckBuildsEachTabOnceAndKeepsItsState) {
  NativeRootView& view = makeRoot();
  showAndWaitForReady();
  // Fetched only after readiness, as there is no deck during start-up.
  NativeWorkspaceDeck* deck = view.deck();
  ASSERT_NE(deck, nullptr);
  auto* galleryPage = qobject_cast<QLineEdit*>(deck->hostedView(NativeTab::gallery));
  ASSERT_NE(galleryPage, nullptr);
  galleryPage->setText("typed before leaving");

  // Cull is entered first and fourth, gallery third and sixth: two entries each, which the load
  // counts below rely on, while each build count stays at one.
  for (NativeTab tab : {NativeTab::cull, NativeTab::map, NativeTab::gallery, NativeTab::cull, NativeTab::map,
                        NativeTab::gallery}) {
    requestTab(NativeTabs::rawValue(tab));
    EXPECT_EQ(deck->currentTab(), tab);
    EXPECT_TRUE(deck->hostedView(tab)->isVisible());
    // Cull fades and rises in; gallery and map appear at once.
    EXPECT_EQ(deck->entryAnimation() != nullptr, tab == NativeTab::cull);
  }
  EXPECT_EQ(builds[NativeTab::gallery], 1);
  EXPECT_EQ(builds[NativeTab::cull], 1);
  EXPECT_EQ(deck->hostedCount(), 3);
  EXPECT_NE(qobject_cast<WorkspacePlaceholderPage*>(deck->hostedView(NativeTab::map)), nullptr);
  // Gallery was entered last, so cull is hidden but still hosted.
  EXPECT_FALSE(deck->hostedView(NativeTab::cull)->isVisible());
  EXPECT_EQ(deck->hostedView(NativeTab::gallery), galleryPage);
  EXPECT_EQ(galleryPage->text(), "typed before leaving");

  // Each selection runs the tab's load hook after the switch; choosing the same tab again does not.
  ASSERT_TRUE(runUntil([&] { return loads[NativeTab::cull] == 2; }));
  // Gallery is already in front; a load for this choice would raise its count from two to three.
  view.selectTab(NativeTab::gallery);
  drainEvents();  // a load would come by a zero-time timer
  EXPECT_EQ(loads[NativeTab::gallery], 2);
}

TEST_F(NativeRootViewTest, LeavingTheGalleryEndsBatchSelection) {
  NativeRootView& view = makeRoot();
  view.gallery().setIsBatchSelecting(true);
  view.selectTab(NativeTab::gallery);  // the tab in front: nothing ends
  // The end of batch selection may come late, as the wait below allows, so events are drained
  // before concluding that nothing ended.
  drainEvents();
  EXPECT_TRUE(view.gallery().isBatchSelecting());
  view.selectTab(NativeTab::bursts);
  ASSERT_TRUE(runUntil([&] { return !view.gallery().isBatchSelecting(); }));
}

TEST_F(NativeRootViewTest, SourceChoiceWaitsForTheServiceThenOpensTheGalleryFilteredBySource) {
  NativeRootView& view = makeRoot();
  view.selectTab(NativeTab::map);
  // The signal is emitted directly, since the source list is disabled until the service is ready.
  // The early choice changes neither the tab nor the source.
  emit view.sidebar()->sourceChosen("相机");
  EXPECT_EQ(view.selectedTab(), NativeTab::map);
  EXPECT_EQ(view.selectedSource(), "ALL");

  showAndWaitForReady();
  emit view.sidebar()->sourceChosen("相机");
  EXPECT_EQ(view.selectedTab(), NativeTab::gallery);
  EXPECT_EQ(view.gallery().filterMode(), GalleryFilterMode::source);
  EXPECT_EQ(view.gallery().sourceFilter(), "相机");
  // The sidebar's rows are filled in later than the choice itself, so the list is awaited with
  // "ALL" at its head.
  ASSERT_TRUE(runUntil([&] {
    const auto items = view.sidebar()->sourceList()->items();
    return !items.empty() && items[0].id == "ALL";
  }));
  EXPECT_EQ(view.selectedSource(), "相机");
  // Choosing a source leaves the category filter as it was.
  EXPECT_EQ(view.selectedCategory(), "ALL");
}

}  // namespace
