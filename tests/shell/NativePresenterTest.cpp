/*
 * Exercises NativePresenter inside a root view that is shown and ready: quick look with its keys,
 * the sheets, and the memory-card prompt. A test presents one of them, acts on it, and reads the
 * outcome from the presenter, the gallery store, the widgets or the requests that reached the
 * scripted service. Work that follows a closing sheet runs later from the event loop, so the tests
 * first check that it has not happened yet and then wait for it with runUntil.
 */
#include "RootViewFixture.h"

#include "shell/NativePresenter.h"
#include "shell/NativeQuickLook.h"
#include "shell/NativeQuickLookHost.h"
#include "shell/NativeSheet.h"
#include "shell/SheetScrim.h"

#include "core/CrossModuleHandoffCoordinator.h"
#include "design/DSLayoutStyle.h"
#include "gallery/NativePhotoPreview.h"
#include "gallery/NativeQuickLookVisibility.h"
#include "core/TabTourRuntime.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace std::chrono_literals;

namespace {

class NativePresenterTest : public RootViewFixture {
 protected:
  // The base fixture has to be set up before the root view is made, and the view has to be ready
  // before a test reaches for stacks by index.
  void SetUp() override {
    RootViewFixture::SetUp();
    makeRoot();
    showReady();
  }
  NativePresenter& presenter() { return root->presenter(); }
  NativeQuickLook& quickLook() { return presenter().quickLook(); }
  // Refers into the store's own list, so the result must not be kept across a load that changes
  // that list.
  const GalleryStack& stack(int i) { return root->gallery().stacks()[size_t(i)]; }
  // Index of the stack quick look is showing; -1 when it is closed, -2 when it is open on a stack
  // that the list does not contain.
  int shownIndex() {
    const auto& request = quickLook().request();
    if (!request) return -1;
    const auto& stacks = root->gallery().stacks();
    for (size_t i = 0; i < stacks.size(); ++i) {
      if (stacks[i].stackId == request->stackId) return int(i);
    }
    return -2;
  }
  // Hands the key straight to quick look, past focus and the key monitor, and returns whether it
  // was consumed. Tests of the delivery itself use QTest::keyClick instead.
  bool key(int key, Qt::KeyboardModifiers modifiers = {}) {
    QKeyEvent event(QEvent::KeyPress, key, modifiers);
    return quickLook().handleKey(event);
  }
};

// Each case starts at stack 5, so 4 is one step back and 6 one step forward. Shift does not change
// an arrow key, while Ctrl, Alt and Meta make quick look pass the key on and stay where it is.
TEST_F(NativePresenterTest, QuickLookKeysFollowTheTable) {
  struct Case {
    const char* name;
    int key;
    Qt::KeyboardModifiers modifiers;
    bool consumed;
    int indexAfter;  // -1: closed
  };
  const std::vector<Case> cases{
      {"space", Qt::Key_Space, {}, true, -1},
      {"escape", Qt::Key_Escape, {}, true, -1},
      {"left", Qt::Key_Left, {}, true, 4},
      {"down", Qt::Key_Down, {}, true, 4},
      {"right", Qt::Key_Right, {}, true, 6},
      {"up", Qt::Key_Up, {}, true, 6},
      {"shift-right", Qt::Key_Right, Qt::ShiftModifier, true, 6},
      {"ctrl-space", Qt::Key_Space, Qt::ControlModifier, false, 5},
      {"alt-left", Qt::Key_Left, Qt::AltModifier, false, 5},
      {"ctrl-right", Qt::Key_Right, Qt::ControlModifier, false, 5},
      {"meta-up", Qt::Key_Up, Qt::MetaModifier, false, 5},
      {"s outside batch selection", Qt::Key_S, {}, false, 5},
      {"another key", Qt::Key_A, {}, false, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    presenter().presentQuickLook(stack(5));
    ASSERT_TRUE(NativeQuickLookVisibility::isPresented);
    EXPECT_EQ(root->gallery().selectedIDs(), QSet<QString>{stack(5).stackId});
    EXPECT_EQ(key(c.key, c.modifiers), c.consumed);
    EXPECT_EQ(shownIndex(), c.indexAfter);
    // Outside batch selection the gallery's selection moves along with the stack shown.
    if (c.indexAfter >= 0) {
      EXPECT_EQ(root->gallery().selectedIDs(), QSet<QString>{stack(c.indexAfter).stackId});
    }
    // Also runs after Space and Escape, which have closed quick look already, so that every case
    // opens it afresh.
    quickLook().dismiss();
  }

  // Keys pass while a tour runs, while the program is in the background and while a text
  // field has the focus (as the window hands them on).
  presenter().presentQuickLook(stack(5));
  ASSERT_TRUE(runUntil([&] { return quickLook().hasMonitor(); }));
  TabTourRuntime::isActive = true;
  EXPECT_FALSE(key(Qt::Key_Right));
  TabTourRuntime::isActive = false;
  appActive = false;
  EXPECT_FALSE(key(Qt::Key_Escape));
  appActive = true;
  QLineEdit field(root.get());
  field.show();
  root->activateWindow();
  field.setFocus();
  ASSERT_TRUE(runUntil([&] { return QApplication::focusWidget() == &field; }));
  // Sent to the window rather than to the field, so that the key takes the route of an actual
  // press and meets the monitor on its way to the focused field.
  QTest::keyClick(root->windowHandle(), Qt::Key_Space);
  EXPECT_EQ(field.text(), " ");
  field.clearFocus();
  // A key that got through would show here: Right would have moved to 6, Escape or Space would
  // have closed it and given -1.
  EXPECT_EQ(shownIndex(), 5);
}

TEST_F(NativePresenterTest, QuickLookStepsWithoutWrappingAndAsksForMoreNearTheEnd) {
  presenter().presentQuickLook(stack(0));
  EXPECT_TRUE(key(Qt::Key_Left));  // the first: nothing
  EXPECT_EQ(shownIndex(), 0);

  fake.on("GET", "api/gallery", galleryPage(30, 100, 30));  // the next page
  presenter().presentQuickLook(stack(20));
  EXPECT_TRUE(key(Qt::Key_Right));  // 21 < 30 - 8
  EXPECT_FALSE(root->gallery().isLoadingMore());
  EXPECT_TRUE(key(Qt::Key_Right));  // 22 is within eight of the end
  EXPECT_TRUE(root->gallery().isLoadingMore());
  ASSERT_TRUE(runUntil([&] { return !root->gallery().isLoadingMore(); }));
  // The new page is appended to the 30 stacks already there, so the last index is now 59.
  ASSERT_EQ(root->gallery().stacks().size(), 60u);

  // The last loaded stack: nothing further, and no wrap to the first.
  const int last = int(root->gallery().stacks().size()) - 1;
  presenter().presentQuickLook(stack(last));
  EXPECT_TRUE(key(Qt::Key_Up));
  EXPECT_EQ(shownIndex(), last);

  // A stack that left the list cannot be stepped from.
  GalleryStack gone = stack(3);
  // A changed id on a copy imitates a stack that has left the list. The arrow key is still
  // consumed, but quick look stays open on that stack, hence -2.
  gone.stackId = QStringLiteral("gone");
  presenter().presentQuickLook(gone);
  EXPECT_TRUE(key(Qt::Key_Right));
  EXPECT_EQ(shownIndex(), -2);
  quickLook().dismiss();
}

// Starts with stacks 1 and 2 selected and 2 on show. S takes out 2 and leaves only 1; Right moves
// to 3 without touching the selection; S then adds 3.
TEST_F(NativePresenterTest, InBatchSelectionQuickLookKeepsTheSelectionAndSTogglesTheShownStack) {
  NativeGalleryStore& g = root->gallery();
  g.setIsBatchSelecting(true);
  g.setSelection({stack(1).stackId, stack(2).stackId});
  presenter().presentQuickLook(stack(2));
  EXPECT_EQ(g.selectedIDs().size(), 2);
  EXPECT_TRUE(key(Qt::Key_S));
  EXPECT_EQ(g.selectedIDs(), QSet<QString>{stack(1).stackId});
  EXPECT_TRUE(key(Qt::Key_Right));
  EXPECT_EQ(g.selectedIDs(), QSet<QString>{stack(1).stackId});
  EXPECT_TRUE(key(Qt::Key_S));
  EXPECT_TRUE(g.selectedIDs().contains(stack(3).stackId));
  quickLook().dismiss();
}

// The first half sends keys to the root view, so they reach quick look only through its monitor.
// Escape removes the monitor together with quick look, whereas a tab change closes quick look but
// keeps the monitor.
TEST_F(NativePresenterTest, TheKeyMonitorConsumesWhatQuickLookHandlesAndATabChangeKeepsIt) {
  presenter().presentQuickLook(stack(1));
  ASSERT_TRUE(runUntil([&] { return quickLook().hasMonitor(); }));
  QTest::keyClick(root.get(), Qt::Key_Right);
  EXPECT_EQ(shownIndex(), 2);
  QTest::keyClick(root.get(), Qt::Key_Escape);
  EXPECT_EQ(shownIndex(), -1);
  EXPECT_FALSE(quickLook().hasMonitor());
  EXPECT_FALSE(NativeQuickLookVisibility::isPresented);

  // A tab change closes quick look at once and leaves the monitor, which now passes keys on.
  presenter().presentQuickLook(stack(1));
  ASSERT_TRUE(runUntil([&] { return quickLook().hasMonitor(); }));
  root->selectTab(NativeTab::map);
  EXPECT_EQ(shownIndex(), -1);
  EXPECT_TRUE(quickLook().hasMonitor());
  // With nothing on show the key is not consumed, so a monitor that stays behind does not swallow
  // the keys of the other tab.
  EXPECT_FALSE(key(Qt::Key_Right));
  root->selectTab(NativeTab::gallery);
  presenter().presentQuickLook(stack(4));
  EXPECT_TRUE(key(Qt::Key_Right));
  EXPECT_EQ(shownIndex(), 5);

  // The empty quick look names the photo; its buttons reveal and close.
  NativeQuickLookHost* host = quickLook().overlay();
  ASSERT_NE(host, nullptr);
  ASSERT_TRUE(host->isEmptyView());
  // Stack 5 is where the Right key has just led from 4: the title follows the step, not the stack
  // quick look was opened on.
  EXPECT_EQ(host->emptyTitle()->text(), "s5.jpg");
  host->closeButton()->click();
  EXPECT_EQ(shownIndex(), -1);
}

TEST_F(NativePresenterTest, ThePreviewOpensOnTheStackAndTrashingFromItConfirmsAfterItHasClosed) {
  GalleryPhotoSurfaces::PreviewActions actions;
  bool raw = false;
  // Stands in for the preview module and keeps a copy of the actions it is handed, so the test can
  // call them as a preview's buttons would.
  surfaces.preview = [&](const GalleryStack&, NativeGalleryStore&, bool initiallyRaw,
                         const GalleryPhotoSurfaces::PreviewActions& a) -> QWidget* {
    actions = a;
    raw = initiallyRaw;
    return new QLabel("preview");
  };
  presenter().presentPreview(stack(2), true);
  NativeSheet* sheet = presenter().sheet(NativePresenter::kPreviewSheet);
  ASSERT_NE(sheet, nullptr);
  EXPECT_FALSE(sheet->isEmptySheet());
  EXPECT_EQ(sheet->windowTitle(), "s2.jpg");
  EXPECT_TRUE(raw);

  actions.revealRaw(stack(2));  // has a RAW twin
  actions.revealRaw(stack(1));  // has none: nothing
  EXPECT_EQ(revealed, QStringList{"/lib/s2.ARW"});

  actions.trash(stack(2));
  EXPECT_FALSE(presenter().isSheetPresented(NativePresenter::kPreviewSheet));
  EXPECT_FALSE(presenter().previewRequest());
  // The sheet and its request are gone as soon as the action returns; the store starts asking only
  // later, and the root view's dialog follows from that.
  EXPECT_FALSE(root->gallery().isConfirmingTrash());  // not while the sheet leaves
  ASSERT_TRUE(runUntil([&] { return root->gallery().isConfirmingTrash(); }));
  ASSERT_TRUE(runUntil([&] { return root->trashConfirmation() != nullptr; }));
  // Withdrawing the question in the store also takes the dialog down. The wait makes sure it has
  // gone before the next sheet opens.
  root->gallery().cancelTrash();
  ASSERT_TRUE(runUntil([&] { return root->trashConfirmation() == nullptr; }));

  // Without a preview module: an honest empty sheet whose button closes it.
  surfaces.preview = nullptr;
  // The surface is looked up at each presentation, so clearing it takes effect from this call on.
  presenter().presentPreview(stack(0), false);
  sheet = presenter().sheet(NativePresenter::kPreviewSheet);
  ASSERT_NE(sheet, nullptr);
  ASSERT_TRUE(sheet->isEmptySheet());
  sheet->closeButton()->click();
  EXPECT_FALSE(presenter().isSheetPresented(NativePresenter::kPreviewSheet));
}

// The sheet's title names the photo the preview shows now, not the one it opened on.
TEST_F(NativePresenterTest, ThePreviewSheetIsNamedAfterThePhotoItShowsNow) {
  NativePhotoPreview::registerSurface(surfaces);
  presenter().presentPreview(stack(2), false);
  NativeSheet* sheet = presenter().sheet(NativePresenter::kPreviewSheet);
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->windowTitle(), "s2.jpg");
  auto* preview = qobject_cast<NativePhotoPreview*>(sheet->content());
  ASSERT_NE(preview, nullptr);
  // The steps are relative to the photo on show: from 2, one forward gives 3, then two back give
  // 1.
  preview->navigatePreview(1);
  ASSERT_EQ(preview->currentStack().stackId, stack(3).stackId);
  EXPECT_EQ(sheet->windowTitle(), stack(3).fileName());
  preview->navigatePreview(-2);
  EXPECT_EQ(sheet->windowTitle(), stack(1).fileName());
  sheet->close();
}

// The preview offers the capture-time sheet only when a module provides it, and opens it for
// the stack's files once the preview has left.
TEST_F(NativePresenterTest, ThePreviewOpensTheCaptureTimeSheetForItsStackAfterItHasClosed) {
  GalleryPhotoSurfaces::PreviewActions actions;
  surfaces.preview = [&](const GalleryStack&, NativeGalleryStore&, bool, const GalleryPhotoSurfaces::PreviewActions& a) -> QWidget* {
    actions = a;
    return new QLabel("preview");
  };
  presenter().presentPreview(stack(2), false);
  EXPECT_FALSE(actions.editTime);

  QVariantMap seen;
  registry.registerSheet(Sheets::timeEdit, {.title = "批量修改拍摄时间",
                                            .build = [&](WorkspaceContext&, const QVariantMap& arguments, std::function<void()>) {
                                              seen = arguments;
                                              return new QLabel("time");
                                            }});
  // Whether editing the time is offered is settled when the preview is presented. The sheet was
  // registered after the first one opened, so the preview has to be presented again to get the
  // action.
  presenter().presentPreview(stack(2), false);
  ASSERT_TRUE(actions.editTime);
  actions.editTime(stack(2));
  EXPECT_FALSE(presenter().isSheetPresented(NativePresenter::kPreviewSheet));
  EXPECT_FALSE(presenter().isSheetPresented(Sheets::timeEdit));  // not while the preview leaves
  ASSERT_TRUE(runUntil([&] { return presenter().isSheetPresented(Sheets::timeEdit); }));
  // Both files of the stack are passed, the JPG and its RAW twin, yet they count as one group.
  EXPECT_EQ(seen.value("paths").toStringList(), (QStringList{"/lib/s2.jpg", "/lib/s2.ARW"}));
  EXPECT_EQ(seen.value("groupCount").toInt(), 1);
}

TEST_F(NativePresenterTest, SheetsOpenEmptyUntilAModuleFillsThemAndTheirClosingStepsRun) {
  // Capture time: empty, and closing it reloads the library shortly after.
  presenter().presentSheet(Sheets::timeEdit, {{"paths", QStringList{"/lib/s0.jpg"}}, {"groupCount", 1}});
  NativeSheet* sheet = presenter().sheet(Sheets::timeEdit);
  ASSERT_NE(sheet, nullptr);
  EXPECT_TRUE(sheet->isEmptySheet());
  EXPECT_EQ(sheet->windowTitle(), "批量修改拍摄时间");
  // Forgets the requests made so far, so that the single gallery request awaited below can only
  // come from closing the sheet.
  clearCalls();
  sheet->closeButton()->click();
  EXPECT_FALSE(presenter().isSheetPresented(Sheets::timeEdit));
  EXPECT_EQ(galleryRequests(), 0);
  ASSERT_TRUE(runUntil([&] { return galleryRequests() == 1; }));

  // A registered sheet gets its content, its arguments and a way to close itself.
  int closedHooks = 0;
  std::function<void()> closeIt;
  QVariantMap seen;
  registry.registerSheet(Sheets::operationHistory,
                         {.title = "操作记录",
                          .build = [&](WorkspaceContext&, const QVariantMap& arguments, std::function<void()> close) {
                            seen = arguments;
                            closeIt = close;
                            return new QLabel("history");
                          },
                          .closed = [&](WorkspaceContext&) { ++closedHooks; }});
  root->toolbar().historyButton().click();
  sheet = presenter().sheet(Sheets::operationHistory);
  ASSERT_NE(sheet, nullptr);
  EXPECT_FALSE(sheet->isEmptySheet());
  // The page beneath is shaded over its whole size while the sheet is up.
  auto* scrim = root->findChild<SheetScrim*>();
  ASSERT_NE(scrim, nullptr);
  EXPECT_FALSE(scrim->isHidden());
  EXPECT_EQ(scrim->geometry(), root->rect());
  // Presenting a sheet that is already up builds its content again with the new arguments. The
  // closed hook must not run for that, or its closing work would happen while the sheet is still
  // in use.
  presenter().presentSheet(Sheets::operationHistory, {{"again", true}});  // replaced: not a close
  EXPECT_EQ(closedHooks, 0);
  EXPECT_EQ(seen.value("again"), true);
  // The second build has overwritten this callback, so it is the replacement that closes itself.
  // Only now does the hook run, once.
  closeIt();
  EXPECT_FALSE(presenter().isSheetPresented(Sheets::operationHistory));
  EXPECT_EQ(closedHooks, 1);
  EXPECT_TRUE(scrim->isHidden());

  // The portfolio sheet follows the hand-off coordinator's token both ways.
  CrossModuleHandoffCoordinator& handoff = CrossModuleHandoffCoordinator::shared();
  // Setting the token opens the sheet without a call to the presenter, and closing the sheet
  // clears the token again.
  handoff.dispatch(HandoffSource::gallerySelection, HandoffTarget::portfolio, QString(), {"/lib/s0.jpg"});
  ASSERT_TRUE(handoff.portfolioSheetToken());
  sheet = presenter().sheet(Sheets::portfolioExport);
  ASSERT_NE(sheet, nullptr);
  sheet->closeButton()->click();
  EXPECT_FALSE(handoff.portfolioSheetToken());

  // The memory-card prompt sits bottom-trailing and hides while the ingest sheet is up.
  auto* prompt = new QLabel("card");
  prompt->setFixedSize(200, 60);
  presenter().showCardPrompt(prompt);
  EXPECT_TRUE(prompt->isVisible());
  // QRect::right() and bottom() name the last pixel inside the rectangle, so one is added to get
  // the edge itself.
  EXPECT_EQ(prompt->geometry().right() + 1, root->width() - NativePresenter::kCardPromptTrailing);
  EXPECT_EQ(prompt->geometry().bottom() + 1, root->height() - NativePresenter::kCardPromptBottom);
  presenter().presentSheet(Sheets::cardIngest);
  EXPECT_FALSE(prompt->isVisible());
  presenter().dismissSheet(Sheets::cardIngest);
  EXPECT_TRUE(prompt->isVisible());
  // A prompt whose shadow reaches beyond it is placed by what it shows.
  auto* shadowed = new QLabel("card");
  shadowed->setFixedSize(240, 100);
  // Of the 240 by 100 widget, 200 by 60 remain inside these margins, the size of the plain prompt
  // above. The shadow's 20 on the right and 26 below are therefore taken off before the distances
  // are compared.
  DSLayoutStyle::giveRoom(shadowed, QMargins(20, 14, 20, 26));
  presenter().showCardPrompt(shadowed);
  EXPECT_EQ(shadowed->geometry().right() + 1 - 20, root->width() - NativePresenter::kCardPromptTrailing);
  EXPECT_EQ(shadowed->geometry().bottom() + 1 - 26, root->height() - NativePresenter::kCardPromptBottom);
  presenter().showCardPrompt(nullptr);
}

TEST_F(NativePresenterTest, FinishingTheGuideStartsTheTourOfTheTabInFront) {
  // Gives every tab a tour of one step, so that whether a tour starts depends on the guide alone.
  TabTourCatalog::setSource([](NativeTab) { return QList<TabTourCatalog::Step>{{"a", "一", ""}}; });
  root->selectTab(NativeTab::bursts);
  presenter().presentSheet(Sheets::onboarding);
  presenter().dismissSheet(Sheets::onboarding);  // closed unfinished: no tour
  // Waits out the full delay after the guide; checked any earlier, the absence of a tour would
  // prove nothing.
  runPastTimer(std::chrono::milliseconds(NativeRootView::kTourAfterOnboardingMs));
  EXPECT_FALSE(root->tour().activeTab());

  presenter().presentSheet(Sheets::onboarding);
  root->tour().maybeStart(NativeTab::bursts, 0);  // not while the guide is up
  // The guide counts as finished through this setting, which has to be in place before the sheet
  // is dismissed. Setting it while the guide is still up starts nothing yet.
  Settings::shared().setValue(NativeRootView::kOnboardingCompletedKey, true);
  drainEvents();
  EXPECT_FALSE(root->tour().activeTab());
  presenter().dismissSheet(Sheets::onboarding);
  ASSERT_TRUE(runUntil([&] { return root->tour().activeTab() == NativeTab::bursts; }));
  // Ends the running tour, so that none is active when the fixture is taken down.
  root->tour().finish();
}

}  // namespace
