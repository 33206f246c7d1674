#include "review/NativeReviewView.h"
#include "review/ReviewCardStage.h"
#include "review/ReviewInputMonitor.h"
#include "onboarding/TabTourCatalog.h"

#include "ReviewStoreFixture.h"

#include <QApplication>
#include <QLabel>
#include <QToolButton>

using namespace std::chrono_literals;

TEST_F(ReviewStoreFixture, TheReviewPageShowsTheGroupItsPositionAndTheKeepNotice) {
  servePool(24);
  NativeReviewView view(store);
  view.resize(1380, 880);
  view.show();
  ASSERT_TRUE(runUntil([&] { return !store.items().empty(); }));
  EXPECT_EQ(view.groupLine(), "2024 年 3 月 · 20 张");
  EXPECT_EQ(view.findChild<QLabel*>("review.header.counter")->text(), "1 / 20");
  EXPECT_EQ(view.stage()->cardIds().size(), 4);
  EXPECT_TRUE(view.input()->isRunning());

  view.input()->handleKey(Qt::Key_Space, Qt::NoModifier);
  EXPECT_EQ(view.findChild<QLabel*>("review.header.counter")->text(), "2 / 20");
  EXPECT_EQ(view.findChild<QLabel*>("review.notice")->text(), "已保留 · Ctrl+Z 撤回");
  EXPECT_TRUE(view.findChild<QLabel*>("review.notice")->isVisible());
  // The kept card drops out below while the next one comes to the front.
  const QString kept = store.items()[0].stackId;
  EXPECT_GT(view.stage()->targetPose(kept)->y, 300);
  EXPECT_EQ(view.stage()->targetPose(store.items()[1].stackId)->z, 20);

  view.hide();
  EXPECT_FALSE(view.input()->isRunning());
}

TEST_F(ReviewStoreFixture, AnEmptyLibraryShowsTheEmptyDeck) {
  fake.on("GET", "api/gallery", GalleryJson::reply(GalleryJson::page({})));
  NativeReviewView view(store);
  view.resize(1200, 800);
  view.show();
  ASSERT_TRUE(runUntil([&] { return !store.pool().isLoadingLocal() && !view.emptyTitle().isEmpty(); }));
  EXPECT_EQ(view.emptyTitle(), "当前本机图库里暂无可回顾的照片");
  EXPECT_EQ(view.counterText(), "0 / 0");
}

// The shell spotlights the page's controls by the anchors of the review tour: each is a child
// of the page under that name.
TEST_F(ReviewStoreFixture, ThePageNamesTheControlsItsTourPointsAt) {
  servePool(8);
  NativeReviewView view(store);
  int named = 0;
  for (const TabTourCatalog::Step& step : TabTourCatalog::builtIn(NativeTab::review)) {
    if (step.anchorId.startsWith("sidebar.") || step.anchorId.startsWith("content.")) continue;
    EXPECT_NE(view.findChild<QWidget*>(step.anchorId), nullptr) << step.anchorId.toStdString();
    ++named;
  }
  EXPECT_GE(named, 4);
}

// The appearance switch names the other appearance, in the deck's words.
TEST_F(ReviewStoreFixture, TheAppearanceSwitchNamesTheOtherAppearance) {
  store.setLightMode(true);
  NativeReviewView view(store);
  QToolButton* toggle = view.lightSwitch();
  EXPECT_EQ(toggle->text(), "暗房");
  EXPECT_EQ(toggle->toolTip(), "切换到暗房模式");
  toggle->click();
  EXPECT_FALSE(store.isLightMode());
  EXPECT_EQ(toggle->text(), "明亮");
  EXPECT_EQ(toggle->toolTip(), "切换到明亮画廊模式");
}
