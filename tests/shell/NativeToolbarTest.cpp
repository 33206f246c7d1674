/*
 * Drives the toolbar, its appearance menu and the tab tours, mostly through a root view that
 * RootViewFixture builds over a scripted service. Clicks and triggered actions go in at the
 * toolbar, and their effects are read where they land: the presenter's sheet, the stored settings,
 * the shared Appearance and the bridge's pending theme. Tours depend on process-wide state, namely
 * the settings and the TabTourCatalog source, so the tests set both before a tour starts.
 */
#include "RootViewFixture.h"

#include "shell/NativeDetailTitleBar.h"
#include "shell/NativePresenter.h"
#include "shell/NativeSheet.h"
#include "shell/NativeTabTour.h"
#include "shell/NativeToolbar.h"
#include "shell/NativeToolbarButton.h"

#include "onboarding/TabTourActivationState.h"
#include "core/TabTourRuntime.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>

using namespace std::chrono_literals;

namespace {

class NativeToolbarTest : public RootViewFixture {};

TEST_F(NativeToolbarTest, TheToolbarSitsInTheTitleBarWithItsItemsInOrder) {
  NativeRootView& view = makeRoot();
  NativeToolbar& bar = view.toolbar();
  EXPECT_EQ(view.titleBar().trailingWidget(), &bar);
  EXPECT_EQ(bar.taskCenter(), nullptr);  // no task center module registered
  struct Item {
    NativeToolbarButton* button;
    QString symbol, title, tooltip, accessible;
  };
  const std::vector<Item> items{
      {&bar.historyButton(), "clock.arrow.circlepath", "操作记录", "查看操作记录与安全撤销", "操作记录与安全撤销"},
      {&bar.settingsButton(), "gearshape", "", "设置", "设置"},
      {&bar.appearanceButton(), "circle.lefthalf.filled", "外观", "切换外观", "外观"},
  };
  // Starting at -1 lets a first button at x = 0 pass; each later one must lie strictly to the
  // right of the one before.
  int lastX = -1;
  // Shown before the loop, because the layout gives the buttons their positions only once it is
  // activated.
  view.show();
  for (const Item& item : items) {
    EXPECT_EQ(item.button->symbol(), item.symbol);
    EXPECT_EQ(item.button->text(), item.title);
    EXPECT_EQ(item.button->toolTip(), item.tooltip);
    EXPECT_EQ(item.button->accessibleName(), item.accessible);
    EXPECT_EQ(item.button->focusPolicy(), Qt::NoFocus);
    EXPECT_GT(item.button->x(), lastX);
    lastX = item.button->x();
  }
  QStringList titles;
  for (QAction* action : bar.appearanceActions()) titles << action->text();
  EXPECT_EQ(titles, (QStringList{"自动", "浅色", "深色"}));

  QSignalSpy settings(&view, &NativeRootView::settingsRequested);
  bar.settingsButton().click();
  EXPECT_EQ(settings.count(), 1);
  bar.historyButton().click();
  NativeSheet* history = view.presenter().sheet(Sheets::operationHistory);
  ASSERT_NE(history, nullptr);
  EXPECT_EQ(history->windowTitle(), "操作记录");
  history->closeButton()->click();

  // A task center module puts its button first.
  WorkspaceRegistry withTaskCenter;
  // A registry of its own, since the fixture's has no task center button and the first view was
  // built on it. Declared before the second view, it is also destroyed after it.
  withTaskCenter.registerTaskCenterButton([](WorkspaceContext&) -> QWidget* { return new QLabel("tasks"); });
  NativeRootView other(*engine, withTaskCenter, NativeRootView::Dependencies{.bridge = &bridge});
  ASSERT_NE(other.toolbar().taskCenter(), nullptr);
  EXPECT_EQ(other.toolbar().layout()->itemAt(0)->widget(), other.toolbar().taskCenter());
}

TEST_F(NativeToolbarTest, TheAppearanceChoiceAppliesAtOnceTellsThePageAndSurvivesARelaunch) {
  NativeRootView& view = makeRoot();
  view.show();
  // A theme stays pending until a page has loaded, and none does here, so pendingTheme() serves as
  // a record of the last theme sent.
  EXPECT_EQ(bridge.pendingTheme(), "system");  // applied when first shown
  // Triggers the menu's action by its title without opening the menu, so no popup has to be shown
  // or closed.
  const auto choose = [&](const QString& title) {
    for (QAction* action : view.toolbar().appearanceActions()) {
      if (action->text() == title) action->trigger();
    }
  };
  choose("深色");
  QApplication::processEvents();
  EXPECT_EQ(Settings::shared().stringValue(Appearance::kModeKey), "dark");
  EXPECT_TRUE(Appearance::shared().isDark());
  EXPECT_EQ(bridge.pendingTheme(), "dark");
  // Lightness runs from 0 to 255. Below 100 counts as dark and above 150 as light, which leaves
  // room for the exact shade to change. It is polled because the palette may follow the choice a
  // little later.
  EXPECT_TRUE(runUntil([&] { return view.palette().color(QPalette::Window).lightness() < 100; }));
  // Emitted by hand, so that the check marks are read as they stand when the menu is about to
  // open, without a popup.
  emit view.toolbar().appearanceMenu().aboutToShow();
  for (QAction* action : view.toolbar().appearanceActions()) EXPECT_EQ(action->isChecked(), action->text() == "深色");

  choose("浅色");
  QApplication::processEvents();
  EXPECT_FALSE(Appearance::shared().isDark());
  EXPECT_TRUE(runUntil([&] { return view.palette().color(QPalette::Window).lightness() > 150; }));

  // A relaunch: a new window applies the stored choice when it is first shown.
  choose("深色");
  // The old view goes first, and the new one gets a bridge of its own: the old bridge already
  // holds "dark", so only a fresh one can show that the new window sent the stored choice.
  root.reset();
  WebBridge fresh;
  NativeRootView relaunched(*engine, registry, NativeRootView::Dependencies{.bridge = &fresh});
  relaunched.resize(1200, 800);
  relaunched.show();
  EXPECT_TRUE(Appearance::shared().isDark());
  EXPECT_EQ(fresh.pendingTheme(), "dark");

  // Back to "自动", which also leaves the process-wide Appearance on "system" for the tests that run
  // after this one.
  for (QAction* action : relaunched.toolbar().appearanceActions()) {
    if (action->text() == "自动") action->trigger();
  }
  EXPECT_EQ(Appearance::shared().mode(), "system");
  EXPECT_EQ(fresh.pendingTheme(), "system");
}

// The appearance menu is wider than its button at the toolbar's end: it opens under the button
// and never reaches past the window's right edge.
TEST_F(NativeToolbarTest, TheAppearanceMenuStaysInsideTheWindow) {
  NativeRootView& view = makeRoot();
  view.resize(1200, 800);
  view.show();
  QApplication::processEvents();
  NativeToolbar& bar = view.toolbar();
  const QPoint at = bar.appearanceMenuPosition();
  // Both rectangles are in global coordinates, the same as the menu position they are compared
  // with.
  const QRect window(view.window()->mapToGlobal(QPoint()), view.window()->size());
  const QRect button(bar.appearanceButton().mapToGlobal(QPoint()), bar.appearanceButton().size());
  // QRect::right() is the last pixel inside, one less than x plus width. For a window at x = 0 and
  // 1200 wide it is 1199, so a menu may end at 1200. For the same reason bottom() + 1 below is the
  // first row under the button.
  EXPECT_LE(at.x() + bar.appearanceMenu().sizeHint().width(), window.right() + 1);
  EXPECT_GE(at.x(), window.left());
  EXPECT_EQ(at.y(), button.bottom() + 1);
  bar.appearanceButton().click();
  ASSERT_TRUE(runUntil([&] { return bar.appearanceMenu().isVisible(); }));
  EXPECT_LE(bar.appearanceMenu().geometry().right(), window.right());
  bar.appearanceMenu().close();
}

// The tour runs without a root view here. Its two callbacks read local variables, so a test can
// change the tab in front or raise the guide by plain assignment, even between maybeStart() and
// the end of its delay.
TEST_F(NativeToolbarTest, ATourStartsOnlyWhenDueAndStillInFront) {
  NativeTab front = NativeTab::cull;
  bool guideShown = false;
  NativeTabTour tour({.selectedTab = [&] { return front; }, .isShowingOnboarding = [&] { return guideShown; }});
  const QList<TabTourCatalog::Step> steps{{"a", "一", ""}, {"b", "二", ""}, {"c", "三", ""}};
  struct Case {
    const char* name;
    bool guideFinished;
    bool guideUp;
    bool seen;
    bool withSteps;
    // The tab in front changes after maybeStart() but before its 30 ms are over, so the condition
    // has to be checked again when the timer fires.
    bool leaveMeanwhile;
    bool starts;
  };
  // Each row after "due" differs from it in one condition, so a failure points at the check that
  // broke.
  const std::vector<Case> cases{
      {"due", true, false, false, true, false, true},
      {"guide never finished", false, false, false, true, false, false},
      {"guide shown", true, true, false, true, false, false},
      {"seen", true, false, true, true, false, false},
      {"empty catalogue", true, false, false, false, false, false},
      {"tab left before the delay", true, false, false, true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    front = NativeTab::cull;
    Settings::shared().setValue(NativeRootView::kOnboardingCompletedKey, c.guideFinished);
    guideShown = c.guideUp;
    Settings::shared().setValue(TabTourProgress::key(NativeTab::cull), c.seen);
    // The flag is copied because the source stays installed after this pass of the loop has ended.
    TabTourCatalog::setSource([&, with = c.withSteps](NativeTab) { return with ? steps : QList<TabTourCatalog::Step>(); });
    tour.maybeStart(NativeTab::cull, 30);
    if (c.leaveMeanwhile) front = NativeTab::map;
    if (c.starts) {
      EXPECT_TRUE(runUntil([&] { return tour.activeTab().has_value(); }));
    } else {
      // Waits out the full delay first; checked at once, the tour would look inactive even if it
      // were about to start.
      runPastTimer(30ms);
      EXPECT_FALSE(tour.activeTab().has_value());
    }
    EXPECT_EQ(TabTourActivationState::shared().isActive(), c.starts);
    // Ends the tour so that the next case begins with none active.
    tour.endEarly();
  }

  // Steps stay in range; finishing marks the tour seen, ending early does not.
  front = NativeTab::cull;
  Settings::shared().setValue(NativeRootView::kOnboardingCompletedKey, true);
  Settings::shared().setValue(TabTourProgress::key(NativeTab::cull), false);
  TabTourCatalog::setSource([&](NativeTab) { return steps; });
  tour.maybeStart(NativeTab::cull, 0);
  tour.maybeStart(NativeTab::cull, 10);  // two pending starts: the first wins
  ASSERT_TRUE(runUntil([&] { return tour.activeTab().has_value(); }));
  runPastTimer(10ms);  // the second start has come and gone
  // Three steps have the indexes 0 to 2, so 7 is held to 2 and -4 to 0.
  for (const auto& [asked, kept] : std::vector<std::pair<int, int>>{{1, 1}, {7, 2}, {-4, 0}}) {
    tour.step(asked);
    EXPECT_EQ(tour.activeStep(), kept);
  }
  tour.endEarly();
  EXPECT_FALSE(TabTourProgress::hasSeen(NativeTab::cull));
  tour.maybeStart(NativeTab::cull, 0);
  ASSERT_TRUE(runUntil([&] { return tour.activeTab().has_value(); }));
  // Set by hand so that the check after finish() can tell that finish() clears it.
  TabTourRuntime::isActive = true;  // the overlay sets it
  tour.finish();
  EXPECT_TRUE(TabTourProgress::hasSeen(NativeTab::cull));
  EXPECT_FALSE(TabTourRuntime::isActive);
  EXPECT_FALSE(TabTourActivationState::shared().isActive());
}

// Contrasts the two ways to change tabs: selectTab() starts the new tab's tour and ends a running
// one, while showTab() changes the tab and leaves tours alone.
TEST_F(NativeToolbarTest, TheTaskCentersJumpNeitherStartsNorEndsATour) {
  TabTourCatalog::setSource([](NativeTab) { return QList<TabTourCatalog::Step>{{"a", "一", ""}}; });
  Settings::shared().setValue(NativeRootView::kOnboardingCompletedKey, true);
  NativeRootView& view = makeRoot();
  view.selectTab(NativeTab::cull);
  ASSERT_TRUE(runUntil([&] { return view.tour().activeTab() == NativeTab::cull; }));
  view.showTab(NativeTab::bursts);
  EXPECT_EQ(view.selectedTab(), NativeTab::bursts);
  // Waits as long as a tour on a new tab is delayed, so that one wrongly scheduled for bursts
  // would have replaced cull's by now.
  runPastTimer(std::chrono::milliseconds(NativeRootView::kTourOnNewTabMs));
  EXPECT_EQ(view.tour().activeTab(), NativeTab::cull);
  view.selectTab(NativeTab::map);  // a real selection ends it, unseen
  EXPECT_FALSE(view.tour().activeTab());
  EXPECT_FALSE(TabTourProgress::hasSeen(NativeTab::cull));
}

}  // namespace
