#include "RootViewFixture.h"

#include <QSignalSpy>

#include "design/DockMagnificationModel.h"
#include "design/NativeDockMagnificationList.h"
#include "shell/NativePresenter.h"
#include "shell/NativeQuickLook.h"
#include "shell/NativeSheet.h"
#include "shell/NativeSidebar.h"

#include "design/DSPillButton.h"
#include "onboarding/NativeOnboardingView.h"
#include "onboarding/NativeTabTourOverlay.h"
#include "onboarding/OnboardingPill.h"
#include "onboarding/TabTourBubble.h"
#include "photolib/PhotoLibrary.h"
#include "photolibrary/LocalSystemPhotoLibrary.h"
#include "photolibrary/PhotoAccessPrompt.h"
#include "photolibrary/PhotoAccessPromptGate.h"
#include "photolibrary/PhotoPrivacySettingsDialog.h"
#include "photolibrary/SystemSettingsOpener.h"

#include <QCursor>
#include <QElapsedTimer>
#include <QRadioButton>
#include <QTest>

using namespace std::chrono_literals;
using photolib::AuthorizationStatus;

namespace {

// A store's request for the system photo library's access, its answer kept once it comes.
QCoro::Task<> askForAccess(std::optional<AuthorizationStatus>& answer) {
  answer = co_await SystemPhotoLibrary::shared().requestAuthorization();
}

// The windows on screen other than these.
QStringList otherWindows(std::initializer_list<const QWidget*> known) {
  QStringList others;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->isVisible() && std::find(known.begin(), known.end(), w) == known.end()) {
      others << QString::fromLatin1(w->metaObject()->className());
    }
  }
  return others;
}

// The guide as the program registers it, over the real main window.
class FirstRunGuideTest : public RootViewFixture {
 protected:
  void SetUp() override {
    RootViewFixture::SetUp();
    NativeOnboardingView::registerSheet(registry);
  }
  NativeSheet* guideSheet() const { return root->presenter().sheet(Sheets::onboarding); }
  NativeOnboardingView* guide() const {
    NativeSheet* sheet = guideSheet();
    return sheet ? qobject_cast<NativeOnboardingView*>(sheet->content()) : nullptr;
  }
  bool completed() const { return Settings::shared().boolValue(NativeRootView::kOnboardingCompletedKey, false); }
  void showGuide() {
    makeRoot();
    QElapsedTimer shown;
    shown.start();
    showReady();
    ASSERT_TRUE(runUntil([&] { return guide() != nullptr; }));
    EXPECT_GE(shown.elapsed(), 500);
  }
};

TEST_F(FirstRunGuideTest, AFirstRunShowsTheGuideWhichSkipEndsForGood) {
  showGuide();
  EXPECT_EQ(guide()->page(), 0);
  guide()->jumpToPage(2);
  fake.awaitAskedSoFar();
  EXPECT_FALSE(guide()->model().didStartScanInSession());
  EXPECT_EQ(fake.count("POST", "api/scan/start"), 0);
  guide()->skipButton()->click();
  ASSERT_TRUE(runUntil([&] { return !guideSheet(); }));
  EXPECT_TRUE(completed());

  // The next start shows no guide.
  root.reset();
  makeRoot();
  root->show();
  runPastTimer(std::chrono::milliseconds(NativeRootView::kOnboardingDelayMs));
  EXPECT_FALSE(guideSheet());
}

// A scan started from the guide is reported in the guide's own line: no "扫描" alert waits
// behind the guide, where it could not be closed, nor over the library afterwards.
TEST_F(FirstRunGuideTest, AScanStartedFromTheGuideIsReportedThereAndLeavesNoAlert) {
  fake.on("POST", "api/scan/start", {200, R"({"ok":true})"});
  fake.on("POST", "api/watcher/reconcile", {200, R"({"ok":true})"});
  fake.on("GET", "api/watcher/status", {200, R"({"db_revision":1,"change_seq":0,"changed_domains":[],"reconciling":false})"});
  showGuide();
  QSignalSpy messages(engine.get(), &NativeEngine::scanMessageChanged);
  guide()->model().startExplicitScan(QStringLiteral("full_mac"), QString());
  ASSERT_TRUE(runUntil([&] { return fake.count("POST", "api/scan/start") == 1; }));
  // The answer's message came and the guide took it back.
  ASSERT_TRUE(runUntil([&] { return messages.count() >= 2 && !engine->scanMessage(); }));
  EXPECT_FALSE(guide()->model().folderStatusIsWarning());
  EXPECT_EQ(*guide()->model().folderStatusText(), "已按你的确认开始后台扫描「个人照片」，完成后可在照片库浏览。");
  QCoreApplication::processEvents();
  EXPECT_EQ(root->presenter().scanAlert(), nullptr);
  guide()->skipButton()->click();
  ASSERT_TRUE(runUntil([&] { return !guideSheet(); }));
  QCoreApplication::processEvents();
  QMessageBox* alert = root->presenter().scanAlert();
  EXPECT_EQ(alert, nullptr) << (alert ? alert->informativeText().toStdString() : std::string()) << " starts "
                            << fake.count("POST", "api/scan/start");
}

TEST_F(FirstRunGuideTest, EscapeAndClosingTheSheetFinishItToo) {
  for (const bool escape : {true, false}) {
    SCOPED_TRACE(escape);
    Settings::shared().remove(NativeRootView::kOnboardingCompletedKey);
    root.reset();
    showGuide();
    NativeSheet* sheet = guideSheet();
    QApplication::setActiveWindow(sheet);
    if (escape) {
      QTest::keyClick(sheet, Qt::Key_Escape);
    } else {
      sheet->close();
    }
    ASSERT_TRUE(runUntil([&] { return !guideSheet(); }));
    EXPECT_TRUE(completed());
  }
}

TEST_F(FirstRunGuideTest, QuittingMidGuideStoresNothingSoItComesBack) {
  showGuide();
  guide()->jumpToPage(3);
  root.reset();  // the window goes with the program
  EXPECT_FALSE(completed());
  showGuide();
  EXPECT_EQ(guide()->page(), 0);
}

// The pointer rests on the row that opened a workspace when its tour comes: the tour takes the
// sidebar's hover, and once it ends (Esc) the rows stay at rest until the pointer moves again.
TEST_F(FirstRunGuideTest, AfterATourTheSidebarRestsUntilThePointerMoves) {
  Settings::shared().setValue(NativeRootView::kOnboardingCompletedKey, true);
  TabTourProgress::markSeen(NativeTab::gallery);
  makeRoot();
  showReady();
  auto* list = root->sidebar()->workspaceList();
  const QPoint onAtlas = list->mapTo(root.get(), QPoint(list->width() / 2, int(DockMagnificationModel::rowCentre(1))));
  QTest::mouseMove(root->windowHandle(), onAtlas - QPoint(0, 8));
  QCursor::setPos(root->mapToGlobal(onAtlas));  // where the window system sees it resting
  QTest::mouseClick(root->windowHandle(), Qt::LeftButton, {}, onAtlas);
  ASSERT_EQ(root->selectedTab(), NativeTab::lumenAtlas);
  ASSERT_TRUE(list->model().pointer().has_value());
  ASSERT_TRUE(runUntil([&] { return root->tourOverlay() != nullptr; }));
  EXPECT_FALSE(list->model().pointer().has_value());

  QApplication::setActiveWindow(root.get());
  QTest::keyClick(root.get(), Qt::Key_Escape);
  ASSERT_TRUE(runUntil([&] { return root->tourOverlay() == nullptr; }));
  runFor(500ms);  // the overlay has faded out and gone
  EXPECT_FALSE(list->model().pointer().has_value());
  EXPECT_TRUE(runUntil([&] { return !list->isAnimating(); }));
  for (int row = 0; row < list->model().rowCount(); ++row) EXPECT_EQ(list->model().weight(row), 0) << row;

  QTest::mouseMove(root->windowHandle(), onAtlas + QPoint(0, 4));
  EXPECT_TRUE(list->model().pointer().has_value());
}

// The program's own photo library, whose access is undecided, with its prompt shown offscreen.
class FirstRunAccessTest : public FirstRunGuideTest {
 protected:
  void SetUp() override {
    FirstRunGuideTest::SetUp();
    QFile::remove(photolib::PhotoLibrary::defaultOptions().accessFile);
    PhotoAccessPromptGate::shared().setCanShow(true);
  }
  void TearDown() override {
    root.reset();
    drainEvents();
    if (PhotoAccessPrompt* prompt = library().prompt()) prompt->reject();
    if (PhotoPrivacySettingsDialog* settings = SystemSettingsOpener::photosPrivacyDialog()) settings->reject();
    drainEvents();
    PhotoAccessPromptGate::shared().setCanShow(false);
    FirstRunGuideTest::TearDown();
  }
  static LocalSystemPhotoLibrary& library() { return static_cast<LocalSystemPhotoLibrary&>(SystemPhotoLibrary::shared()); }
  // A store asks once the window shows (the map's first load), before or after the guide came.
  void showGuideAskingForAccess(std::optional<AuthorizationStatus>& answer) {
    makeRoot();
    showReady();
    askForAccess(answer);
    ASSERT_TRUE(runUntil([&] { return guide() != nullptr; }));
  }
};

// A store asks for access as the window opens on a first run: the guide comes alone, the prompt
// only once it has gone, modal to the window, and the tour only once the prompt is answered.
TEST_F(FirstRunAccessTest, ThePromptWaitsForTheGuideAndTheTourForThePrompt) {
  std::optional<AuthorizationStatus> answer;
  showGuideAskingForAccess(answer);
  runFor(300ms);
  EXPECT_EQ(library().prompt(), nullptr);
  EXPECT_EQ(otherWindows({root.get(), guideSheet()}), QStringList());

  guide()->skipButton()->click();
  ASSERT_TRUE(runUntil([&] { return library().prompt() && library().prompt()->isVisible(); }));
  QPointer<PhotoAccessPrompt> prompt = library().prompt();
  EXPECT_EQ(prompt->parentWidget(), root->window());
  EXPECT_EQ(prompt->windowModality(), Qt::WindowModal);
  runPastTimer(std::chrono::milliseconds(NativeRootView::kTourAfterOnboardingMs));
  runFor(300ms);
  EXPECT_EQ(root->tourOverlay(), nullptr);

  prompt->allowAllButton()->click();
  ASSERT_TRUE(runUntil([&] { return answer.has_value(); }));
  EXPECT_EQ(*answer, AuthorizationStatus::Authorized);
  ASSERT_TRUE(runUntil([&] { return root->tourOverlay() != nullptr; }));
  EXPECT_EQ(root->tourOverlay()->tab(), NativeTab::gallery);
}

// Access granted through the guide's own page answers the waiting request, shows on the page at
// once, and no prompt follows the guide.
TEST_F(FirstRunAccessTest, AccessGrantedFromTheGuidesPageAnswersTheRequestAndShowsThere) {
  std::optional<AuthorizationStatus> answer;
  showGuideAskingForAccess(answer);
  guide()->jumpToPage(1);
  const auto photosBadge = [&] {
    drainEvents();  // the page is built again after a change
    QWidget* row = guide()->pageWidget() ? guide()->pageWidget()->findChild<QWidget*>("onboarding.photosRow") : nullptr;
    auto* pill = row ? row->findChild<OnboardingPill*>("onboarding.badge") : nullptr;
    return pill ? pill->text() : QString();
  };
  EXPECT_EQ(photosBadge(), "尚未授权");
  guide()->model().openPhotosPrivacySettings();
  PhotoPrivacySettingsDialog* settings = SystemSettingsOpener::photosPrivacyDialog();
  ASSERT_NE(settings, nullptr);
  settings->fullButton()->click();
  settings->applyButton()->click();
  ASSERT_TRUE(runUntil([&] { return answer.has_value(); }));
  EXPECT_EQ(*answer, AuthorizationStatus::Authorized);
  ASSERT_TRUE(runUntil([&] { return photosBadge() == "已授权"; }));

  guide()->skipButton()->click();
  ASSERT_TRUE(runUntil([&] { return root->tourOverlay() != nullptr; }));
  EXPECT_EQ(library().prompt(), nullptr);
}

// After the guide, each workspace's tour shows once over the window; a tour left for another
// tab comes again, a finished one only after a reset.
TEST_F(FirstRunGuideTest, TheGuideIsFollowedByTheToursOfTheWorkspaces) {
  showGuide();
  guide()->skipButton()->click();
  ASSERT_TRUE(runUntil([&] { return root->tourOverlay() != nullptr; }));
  NativeTabTourOverlay* overlay = root->tourOverlay();
  EXPECT_EQ(overlay->tab(), NativeTab::gallery);
  EXPECT_EQ(overlay->geometry(), root->rect());
  // Space and Return step the tour: the library's quick look and preview stay shut meanwhile.
  root->presenter().presentQuickLook(root->gallery().stacks().front());
  root->presenter().presentPreview(root->gallery().stacks().front(), false);
  EXPECT_FALSE(root->presenter().quickLook().request());
  EXPECT_FALSE(root->presenter().isSheetPresented(NativePresenter::kPreviewSheet));
  overlay->advance();
  EXPECT_EQ(root->tour().activeStep(), 1);
  root->selectTab(NativeTab::cull);  // another tab: the gallery's tour ends unseen
  EXPECT_FALSE(TabTourProgress::hasSeen(NativeTab::gallery));
  ASSERT_TRUE(runUntil([&] { return root->tourOverlay() && root->tourOverlay()->tab() == NativeTab::cull; }));
  root->tourOverlay()->finish();
  ASSERT_TRUE(runUntil([&] { return !root->tourOverlay(); }));
  EXPECT_TRUE(TabTourProgress::hasSeen(NativeTab::cull));

  root->selectTab(NativeTab::map);
  ASSERT_TRUE(runUntil([&] { return root->tourOverlay() != nullptr; }));
  root->tourOverlay()->bubble()->exitButton()->click();
  ASSERT_TRUE(runUntil([&] { return !root->tourOverlay(); }));
  TabTourProgress::resetAll();  // as the settings window does
  NotificationHub::shared().post(Notifications::TabTourReset);
  ASSERT_TRUE(runUntil([&] { return root->tourOverlay() && root->tourOverlay()->tab() == NativeTab::map; }));
  root->tourOverlay()->finish();
}

// A click during a tour steps it and nothing under it: here the sidebar's row of another
// workspace, which would end the tour unseen, stays unclicked.
TEST_F(FirstRunGuideTest, AClickDuringATourStepsItAndReachesNothingBeneath) {
  showGuide();
  guide()->skipButton()->click();
  ASSERT_TRUE(runUntil([&] { return root->tourOverlay() != nullptr; }));
  QWidget* list = root->sidebar()->workspaceList();
  const int cullRow = 3;
  const QPoint row = list->mapTo(root.get(), QPoint(list->width() / 2, 5 + cullRow * 34 + 15));
  QTest::mouseClick(root->windowHandle(), Qt::LeftButton, {}, row);
  ASSERT_TRUE(runUntil([&] { return root->tour().activeStep() == 1; }));
  drainEvents();
  EXPECT_EQ(root->selectedTab(), NativeTab::gallery);
  EXPECT_EQ(root->tourOverlay()->tab(), NativeTab::gallery);
}

}  // namespace
