/*
 * Drives the six-page first-run guide through real widgets and checks page turning, ways out, scan
 * starting and permission display. The fixture puts a NativeOnboardingView inside a dialog and
 * passes it a callback that counts finishes and rejects the dialog. Input goes in as key clicks,
 * mouse clicks or button presses, and results are read from the view, its model, or the requests
 * the fake service received. A model change can replace the page widget, so page pointers are
 * fetched again after each such step.
 */
#include "OnboardingFixture.h"

#include "onboarding/NativeOnboardingView.h"
#include "onboarding/OnboardingInfoCard.h"
#include "onboarding/OnboardingPermissionPage.h"
#include "onboarding/OnboardingScanScopePage.h"
#include "onboarding/OnboardingScopeCard.h"
#include "onboarding/OnboardingStepDots.h"
#include "onboarding/OnboardingWelcomePage.h"
#include "onboarding/OnboardingWorkspacePage.h"

#include "design/DSAccessibleItems.h"
#include "design/DSElidedLabel.h"
#include "design/DSPillButton.h"
#include "design/DSTextButton.h"
#include "WindowKeys.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QAccessible>
#include <QTest>
#include <QTextEdit>
#include <QVBoxLayout>

using namespace std::chrono_literals;

namespace {

// The guide in a dialog of its own, as the shell shows it, counting its finishes.
class NativeOnboardingViewTest : public OnboardingFixture {
 protected:
  // The base set-up comes first because the view is built from its engine and dependencies. The
  // dialog must be active before a test sends keys, as the tests below expect keys meant for
  // another window to be ignored.
  void SetUp() override {
    OnboardingFixture::SetUp();
    sheet = std::make_unique<QDialog>();
    auto* layout = new QVBoxLayout(sheet.get());
    layout->setContentsMargins(0, 0, 0, 0);
    // Rejecting only hides the dialog, so the view stays alive after finishing and tests can still
    // call it to check that a second finish is not counted.
    view = new NativeOnboardingView(*engine, dependencies(), [this] {
      ++finishes;
      sheet->reject();
    });
    layout->addWidget(view);
    sheet->resize(748, 588);
    sheet->show();
    ASSERT_TRUE(WindowKeys::activate(*sheet.get()));
  }
  // The dialog owns the view, so resetting it deletes both before the base fixture takes down what
  // the view was built on. The view pointer dangles from here until the next SetUp.
  void TearDown() override {
    sheet.reset();
    OnboardingFixture::TearDown();
  }

  // Sends the key straight to the dialog widget, whichever child has the focus. Tests that depend
  // on focus send it to the window handle instead, which passes it on to the focused widget.
  void key(int k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(sheet.get(), Qt::Key(k), modifiers);
  }
  QString counter() const { return view->stepCounter()->text(); }
  // Gives null when the page on show is of another type, so the tests assert on the result before
  // relying on it.
  template <class Page>
  Page* page() const {
    drainEvents();  // a rebuild waits for the event loop
    return qobject_cast<Page*>(view->pageWidget());
  }
  // A missing label and an empty one both give an empty string. Comparing with the expected text
  // therefore fails in either case instead of crashing.
  static QString labelText(QWidget* root, const QString& name) {
    auto* label = root->findChild<QLabel*>(name);
    return label ? label->text() : QString();
  }

  std::unique_ptr<QDialog> sheet;
  // Owned by the dialog through its layout, not by this pointer.
  NativeOnboardingView* view = nullptr;
  int finishes = 0;
};

// Page indices count from 0 while the counter and the dot names count from 1, so index 3 reads as
// step 4 of 6.
TEST_F(NativeOnboardingViewTest, StartsOnTheFirstPageAndTurnsPagesByKeysButtonsAndDots) {
  EXPECT_EQ(counter(), "第 1 / 6 步");
  EXPECT_FALSE(view->backButton()->isVisibleTo(view));
  EXPECT_EQ(view->primaryButton()->text(), "下一步");
  EXPECT_EQ(view->dots()->current(), 0);
  // The current dot is drawn wider than the rest.
  EXPECT_GT(view->dots()->dotRect(0).width(), view->dots()->dotRect(1).width());

  key(Qt::Key_Left);  // nothing before the first page
  EXPECT_EQ(view->page(), 0);
  key(Qt::Key_Right);
  EXPECT_EQ(counter(), "第 2 / 6 步");
  EXPECT_TRUE(view->backButton()->isVisibleTo(view));
  key(Qt::Key_Right, Qt::ControlModifier);  // a command, not a page turn
  key(Qt::Key_Right, Qt::AltModifier);
  EXPECT_EQ(view->page(), 1);
  view->backButton()->click();
  EXPECT_EQ(view->page(), 0);

  // The fourth dot goes straight to page 3.
  const QPointF dot = view->dots()->dotRect(3).center();
  // dotRect is in the coordinates of the dots widget, so its centre can be used directly as the
  // click position.
  QTest::mouseClick(view->dots(), Qt::LeftButton, {}, dot.toPoint());
  EXPECT_EQ(counter(), "第 4 / 6 步");
  // Each dot is a button of its own for screen readers, and a press jumps as a click does.
  const auto dots = DSAccessibleItems::items(view->dots());
  ASSERT_EQ(dots.size(), 6u);
  EXPECT_EQ(dots[0].name, "跳转到第 1 步：快速试用 · 选一个目录开始");
  EXPECT_TRUE(dots[3].selected);
  ASSERT_TRUE(DSAccessibleItems::press(view->dots(), 1));
  EXPECT_EQ(counter(), "第 2 / 6 步");
  ASSERT_TRUE(DSAccessibleItems::press(view->dots(), 3));
  // The skip button is plain text in the secondary colour, no capsule.
  auto* skip = qobject_cast<DSTextButton*>(view->skipButton());
  ASSERT_TRUE(skip);
  EXPECT_EQ(skip->toolTip(), "跳过新手引导并进入应用（Esc）");
  // An index past the end is clamped: 42 lands on index 5, shown as step 6 of 6, where the primary
  // button changes its text.
  view->jumpToPage(42);
  EXPECT_EQ(counter(), "第 6 / 6 步");
  EXPECT_EQ(view->primaryButton()->text(), "完成并开始使用");
  key(Qt::Key_Right);  // nothing after the last
  EXPECT_EQ(view->page(), 5);
  // Going past the end with the arrow key must not count as finishing.
  EXPECT_EQ(finishes, 0);
}

TEST_F(NativeOnboardingViewTest, KeysOfOtherWindowsAndTextViewsTurnNoPage) {
  QWidget other;
  auto* field = new QLineEdit(&other);
  other.show();
  ASSERT_TRUE(WindowKeys::activate(other));
  field->setFocus();
  // The key goes through the other window's handle, so it reaches the field focused there as typed
  // input would.
  QTest::keyClick(other.windowHandle(), Qt::Key_Right);
  QTest::keyClick(other.windowHandle(), Qt::Key_Escape);
  EXPECT_EQ(view->page(), 0);
  EXPECT_EQ(finishes, 0);
  other.hide();
  // A text view inside the guide's own window keeps its keys as well, a read-only one too.
  ASSERT_TRUE(WindowKeys::activate(*sheet.get()));
  auto* inside = new QLineEdit(view);
  inside->show();
  inside->setFocus();
  QTest::keyClick(sheet->windowHandle(), Qt::Key_Right);
  EXPECT_EQ(view->page(), 0);
  auto* reading = new QTextEdit(view);
  reading->setReadOnly(true);
  reading->setPlainText(QStringLiteral("说明"));
  reading->show();
  reading->setFocus();
  // Without the focus on the text view, the next key would prove nothing about it.
  ASSERT_EQ(QApplication::focusWidget(), reading);
  QTest::keyClick(sheet->windowHandle(), Qt::Key_Right);
  EXPECT_EQ(view->page(), 0);
  reading->clearFocus();
  delete reading;
  delete inside;
  // The control case: with both fields gone, the same key sent the same way turns the page, so the
  // earlier keys were held back by the focus and not simply lost.
  QTest::keyClick(sheet->windowHandle(), Qt::Key_Right);
  EXPECT_EQ(view->page(), 1);
}

// Each route gets a fresh guide. The framework has already run SetUp once, so every pass starts
// with TearDown, and the last SetUp is paired with the framework's own TearDown.
TEST_F(NativeOnboardingViewTest, EveryRouteOutFinishesOnceAndStopsTheKeys) {
  enum class Route { skip, escape, lastButton, returnOnLast, closeWindow };
  for (Route route : {Route::skip, Route::escape, Route::lastButton, Route::returnOnLast, Route::closeWindow}) {
    SCOPED_TRACE(int(route));
    TearDown();
    // The fixture object outlives each pass, so the count has to be cleared by hand.
    finishes = 0;
    SetUp();
    ASSERT_TRUE(view->keyMonitor().isInstalled());
    switch (route) {
      case Route::skip:
        view->skipButton()->click();
        break;
      case Route::escape:
        key(Qt::Key_Escape);
        break;
      case Route::lastButton:
        view->jumpToPage(5);
        view->primaryButton()->click();
        break;
      case Route::returnOnLast:
        key(Qt::Key_Return);  // on the first page: the next page
        EXPECT_EQ(view->page(), 1);
        view->jumpToPage(5);
        key(Qt::Key_Return);
        break;
      case Route::closeWindow:
        sheet->close();
        break;
    }
    EXPECT_EQ(finishes, 1);
    EXPECT_FALSE(view->keyMonitor().isInstalled());
    // Both a late Esc and a direct call to finish() come after the guide has ended, and the count
    // must stay at 1.
    key(Qt::Key_Escape);
    view->finish();
    EXPECT_EQ(finishes, 1);
  }
}

TEST_F(NativeOnboardingViewTest, PagesFadeInUnlessMotionIsReduced) {
  view->jumpToPage(1);
  // The fade is an effect on the page's parent widget. It is there right after the jump and is
  // removed when the fade ends, which is what the wait looks for.
  ASSERT_TRUE(view->pageWidget()->parentWidget()->graphicsEffect());
  ASSERT_TRUE(runUntil([&] { return !view->pageWidget()->parentWidget()->graphicsEffect(); }));
  Settings::shared().setValue(Appearance::kReduceMotionKey, true);
  view->jumpToPage(2);
  EXPECT_FALSE(view->pageWidget()->parentWidget()->graphicsEffect());
  EXPECT_FALSE(view->dots()->isAnimating());
}

// Starting needs both a folder and a ready service. The test supplies them one at a time and
// checks after each that the button or the scan count has not moved too early.
TEST_F(NativeOnboardingViewTest, WelcomePagePicksAFolderWithoutScanningAndStartsOnlyOnItsButton) {
  auto* welcome = page<OnboardingWelcomePage>();
  ASSERT_TRUE(welcome);
  EXPECT_FALSE(welcome->startButton()->isEnabled());
  EXPECT_EQ(welcome->startButton()->text(), "开始扫描此文件夹");
  EXPECT_EQ(labelText(welcome, "onboarding.serviceHint"), "本地照片服务正在启动中，完成后即可点击「开始扫描」。");
  EXPECT_EQ(labelText(welcome, "onboarding.folderName"), "尚未选择试用文件夹");

  welcome->folderButton()->click();
  QFileDialog* panel = nullptr;
  // The panel opens through the event loop and the view offers no pointer to it, so it is searched
  // for among the visible top-level windows.
  ASSERT_TRUE(runUntil([&] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible()) panel = d;
    }
    return panel != nullptr;
  }));
  EXPECT_EQ(panel->windowTitle(), "选择试用照片文件夹");
  // Arrows and Esc belong to the panel meanwhile.
  QTest::keyClick(panel, Qt::Key_Right);
  EXPECT_EQ(view->page(), 0);
  const QString trip = photos.path() + "/Trip";
  QDir().mkpath(trip);
  panel->setDirectory(trip);
  // QFileDialog makes accept() protected, while QDialog has it public, hence the cast.
  static_cast<QDialog*>(panel)->accept();
  ASSERT_TRUE(runUntil([&] { return view->model().scanFolderPath() == trip; }));
  welcome = page<OnboardingWelcomePage>();
  EXPECT_EQ(labelText(welcome, "onboarding.folderName"), "Trip");
  EXPECT_EQ(welcome->folderButton()->text(), "更换文件夹…");
  // The stored path is cut in the middle at the width the row leaves it, also in a narrow guide.
  auto* path = welcome->findChild<DSElidedLabel*>("onboarding.folderPath");
  ASSERT_TRUE(path);
  EXPECT_EQ(path->fullText().toStdString(), trip.toStdString());
  sheet->resize(640, 588);
  drainEvents();
  // The text on show has to fit the label, while fullText() above keeps the whole path.
  EXPECT_LE(path->fontMetrics().horizontalAdvance(path->text()), path->width());
  // Whether the path is cut depends on the font and the length of the temporary folder, so its
  // shape is checked only when it is. The last folder name must survive the cut.
  if (path->isElided()) {
    EXPECT_TRUE(path->text().endsWith("/Trip")) << path->text().toStdString();
    EXPECT_TRUE(path->text().contains(QChar(0x2026)));
  }
  sheet->resize(748, 588);
  EXPECT_FALSE(welcome->startButton()->isEnabled());  // the service is still starting

  makeReady();
  welcome = page<OnboardingWelcomePage>();
  ASSERT_TRUE(welcome->startButton()->isEnabled());
  // Neither choosing the folder nor the service becoming ready may start a scan by itself.
  EXPECT_EQ(scanStarts(), 0);
  welcome->startButton()->click();
  ASSERT_TRUE(runUntil([&] { return scanStarts() == 1; }));
  welcome = page<OnboardingWelcomePage>();
  EXPECT_EQ(welcome->startButton()->text(), "再次扫描此文件夹");
  // Lets the requests made so far arrive before counting again, so that a second start would show.
  fake.awaitAskedSoFar();
  EXPECT_EQ(scanStarts(), 1);

  view->jumpToPage(5);
  auto* overview = page<OnboardingWorkspacePage>();
  EXPECT_EQ(labelText(overview, "onboarding.closingLine"),
            "已按你的确认开始扫描，点右下角「完成并开始使用」即可回到主界面查看。");
}

TEST_F(NativeOnboardingViewTest, ScopeCardsChooseTheScopeAndGateTheStart) {
  // With the service ready from the outset, only the chosen scope can disable the start button.
  makeReady();
  view->jumpToPage(2);
  auto* scope = page<OnboardingScanScopePage>();
  ASSERT_TRUE(scope);
  ASSERT_EQ(scope->cards().size(), 3);
  EXPECT_TRUE(scope->cards()[1]->isSelected());
  // Screen readers hear which card is chosen.
  QAccessibleInterface* chosen = QAccessible::queryAccessibleInterface(scope->cards()[1]);
  ASSERT_TRUE(chosen);
  EXPECT_TRUE(chosen->state().checkable);
  EXPECT_TRUE(chosen->state().checked);
  EXPECT_FALSE(QAccessible::queryAccessibleInterface(scope->cards()[0])->state().checked);
  EXPECT_EQ(scope->cards()[1]->accessibleDescription(), "扫描桌面、下载、文档、图片与系统相册，自动跳过 App 缓存。");
  EXPECT_EQ(labelText(scope, "onboarding.scopeSummary"), "当前已选范围：个人照片");
  EXPECT_TRUE(scope->startButton()->isEnabled());

  scope->cards()[0]->click();  // custom without a folder
  scope = page<OnboardingScanScopePage>();
  EXPECT_TRUE(scope->cards()[0]->isSelected());
  EXPECT_EQ(labelText(scope, "onboarding.scopeSummary"), "当前已选范围：指定文件夹（尚未选择）");
  EXPECT_FALSE(scope->startButton()->isEnabled());
  // The disabled button also carries a graphics effect, so it looks different as well.
  EXPECT_EQ(scope->startButton()->graphicsEffect() != nullptr, true);

  scope->cards()[2]->click();
  scope = page<OnboardingScanScopePage>();
  scope->startButton()->click();
  ASSERT_TRUE(runUntil([&] { return scanStarts() == 1; }));
  EXPECT_EQ(lastScanBody().value("scan_mode").toString(), "full_disk");
}

TEST_F(NativeOnboardingViewTest, ThePermissionPageRereadsThePhotoLibraryWhenItComesIntoView) {
  view->jumpToPage(1);
  auto* permissions = page<OnboardingPermissionPage>();
  ASSERT_TRUE(permissions);
  EXPECT_EQ(view->model().photosBadge().text, "尚未授权");
  // Changes the access behind the guide's back. The badge is read only after leaving the page and
  // coming back, which triggers the new reading.
  photoAccess = photolib::AuthorizationStatus::Authorized;
  view->jumpToPage(0);
  view->jumpToPage(1);
  EXPECT_EQ(view->model().photosBadge().text, "已授权");

  // Every folder readable: nothing to show in the file manager.
  makeReady();
  permissions = page<OnboardingPermissionPage>();
  EXPECT_EQ(permissions->revealFoldersButton(), nullptr);
  fake.on("GET", "api/macos/fda_status",
          {200, R"({"full_disk_access":false,"hint":"","unreadable_paths":["/srv/locked"]})"});
  await(engine->refreshFDA());
  // The page is fetched again on every try, because the refresh may replace it and leave an older
  // pointer dangling.
  ASSERT_TRUE(runUntil([&] { return page<OnboardingPermissionPage>()->revealFoldersButton() != nullptr; }));
  page<OnboardingPermissionPage>()->revealFoldersButton()->click();
  EXPECT_EQ(revealed, (QList<QStringList>{{"/srv/locked"}}));
  page<OnboardingPermissionPage>()->photosSettingsButton()->click();
  EXPECT_EQ(opened, QList<QUrl>{QUrl(OnboardingGuideModel::kPhotosPrivacyUrl)});
}

TEST_F(NativeOnboardingViewTest, WorkspaceTilesCutLongSubtitlesAfterTwoLinesAndGrowOnlyWithMotion) {
  OnboardingInfoCard tile(OnboardingInfoCard::workspaceStyle(), "map", "拍摄地图",
                          QString("轨迹回放 · GPS 补全 ").repeated(12));
  // The tile takes the height it asks for at this width, so the two-line limit comes from its
  // style and not from a lack of room.
  tile.resize(180, tile.heightForWidth(180));
  const QStringList lines = tile.detailLines();
  ASSERT_EQ(lines.size(), 2);
  EXPECT_TRUE(lines.back().endsWith(QChar(0x2026)));
  EXPECT_GE(tile.heightForWidth(180), 74);

  OnboardingInfoCard card(OnboardingInfoCard::highlightStyle(), "map", "标题", QString("很长的说明文字。").repeated(20));
  EXPECT_GT(card.heightForWidth(200), card.heightForWidth(400));  // wraps, never cut
  card.resize(300, card.heightForWidth(300));
  card.show();
  QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
  QApplication::sendEvent(&card, &enter);
  // Hovering grows the card step by step, so the test waits for it to pass 1.014 rather than
  // reading it at once.
  ASSERT_TRUE(runUntil([&] { return card.scale() > 1.014; }));
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(&card, &leave);
  // The animation has to end on exactly 1.0, not merely near it.
  ASSERT_TRUE(runUntil([&] { return card.scale() == 1.0; }));
  Settings::shared().setValue(Appearance::kReduceMotionKey, true);
  QApplication::sendEvent(&card, &enter);
  drainEvents();
  // The scale was 1.0 before this hover too, so isScaling() is what shows that no animation was
  // begun.
  EXPECT_FALSE(card.isScaling());
  EXPECT_EQ(card.scale(), 1.0);
}

}  // namespace
