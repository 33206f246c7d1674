#include "RootViewFixture.h"

#include "shell/NativePresenter.h"
#include "shell/NativeSheet.h"

#include "design/DSPillButton.h"
#include "onboarding/NativeOnboardingView.h"

#include <QElapsedTimer>
#include <QTest>

using namespace std::chrono_literals;

namespace {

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
  runFor(100ms);
  EXPECT_EQ(fake.count("POST", "api/scan/start"), 0);
  guide()->skipButton()->click();
  ASSERT_TRUE(runUntil([&] { return !guideSheet(); }));
  EXPECT_TRUE(completed());

  // The next start shows no guide.
  root.reset();
  makeRoot();
  root->show();
  runFor(900ms);
  EXPECT_FALSE(guideSheet());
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

}  // namespace
