#include "review/NativeReviewView.h"
#include "review/ReviewCardStage.h"
#include "review/ReviewInputMonitor.h"
#include "review/ReviewSummaryView.h"
#include "review/ReviewTopBar.h"
#include "design/Appearance.h"
#include "gallery/NextStepHandoffMenu.h"
#include "design/ReviewPalette.h"
#include "review/ReviewSourcePickerPill.h"
#include "onboarding/TabTourCatalog.h"

#include "ReviewStoreFixture.h"

#include <QApplication>
#include <QMenu>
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

// The next step beside it is drawn in the deck's palette, whichever appearance the program has,
// and so is its menu, whose header stays inside the menu's padding.
TEST_F(ReviewStoreFixture, TheNextStepTakesTheDecksPalette) {
  Appearance::shared().setMode(QStringLiteral("light"));
  NativeReviewView view(store);
  for (const bool light : {true, false}) {
    store.setLightMode(light);
    QApplication::processEvents();
    NextStepHandoffMenu* next = view.topBar()->handoff();
    ASSERT_TRUE(next);
    ASSERT_TRUE(next->face()) << light;
    EXPECT_EQ(next->face()->ink, ReviewPalette(light).secondaryText()) << light;
    EXPECT_EQ(next->horizontalPadding(), 11);
    EXPECT_EQ(next->pillHeight(), 32);

    QMenu& menu = next->menu();
    menu.adjustSize();
    const QImage drawn = menu.grab().toImage();
    const QColor fill = drawn.pixelColor(drawn.width() / 2, drawn.height() - 3);
    const QColor deckFill = ReviewPalette(light).menu().fill;
    EXPECT_LE(std::abs(fill.lightness() - deckFill.lightness()), 12) << "the menu on the " << (light ? "light" : "dark") << " deck";
    // The header's last inked pixel keeps the padding from the menu's right edge.
    const QRect row = menu.actionGeometry(menu.actions().front());
    int inkRight = -1;
    for (int x = drawn.width() - 1; x >= 0 && inkRight < 0; --x) {
      for (int y = row.top(); y <= row.bottom(); ++y) {
        const QColor c = drawn.pixelColor(x, y);
        if (std::abs(c.lightness() - fill.lightness()) > 60) {
          inkRight = x;
          break;
        }
      }
    }
    ASSERT_GE(inkRight, 0);
    EXPECT_GE(menu.width() - 1 - inkRight, 12) << "the header inside the menu's padding";
  }
}

// The top bar measures itself: two rows below 1000 points, one from there on, and a progress
// bar whose length follows the width in each.
TEST_F(ReviewStoreFixture, TheTopBarTakesTwoRowsWhenNarrow) {
  const struct {
    qreal width;
    bool compact;
    qreal progress;
  } widths[] = {{999, true, 220}, {400, true, 110}, {1000, false, 108}, {1148, false, 200}, {1100, false, 169}, {0, false, 108}};
  for (const auto& w : widths) {
    EXPECT_EQ(ReviewTopBar::isCompactAt(w.width), w.compact) << w.width;
    EXPECT_DOUBLE_EQ(ReviewTopBar::progressWidth(w.width), w.progress) << w.width;
  }

  servePool(24);
  NativeReviewView view(store);
  view.resize(900, 800);
  view.show();
  ASSERT_TRUE(runUntil([&] { return !store.items().empty(); }));
  ReviewTopBar* bar = view.topBar();
  ASSERT_TRUE(bar->isCompact());
  // The category pill sits on the second row, below the title and the trailing controls.
  EXPECT_GT(bar->categoryButton()->mapTo(bar, QPoint()).y(), bar->trailing()->geometry().bottom());
  EXPECT_EQ(bar->progress()->width(), 216);
  view.resize(1300, 800);
  ASSERT_TRUE(runUntil([&] { return !bar->isCompact(); }));
  QApplication::processEvents();
  EXPECT_LT(bar->categoryButton()->mapTo(bar, QPoint()).y(), bar->trailing()->geometry().bottom());
  // Source, light or dark, next step, share: one container at the trailing end, in that order.
  int lastX = -1;
  for (QWidget* control : {static_cast<QWidget*>(bar->sourcePill()), static_cast<QWidget*>(bar->lightSwitch()),
                           static_cast<QWidget*>(bar->handoff()), static_cast<QWidget*>(bar->shareButton())}) {
    ASSERT_TRUE(control);
    EXPECT_EQ(control->parentWidget(), bar->trailing());
    EXPECT_GT(control->x(), lastX);
    lastX = control->x();
  }
}

// In the summary phase the summary takes the whole page: no top bar, no gesture hint; both come
// back with the deck.
TEST_F(ReviewStoreFixture, TheSummaryReplacesTheWholeDeckColumn) {
  servePool(24);
  NativeReviewView view(store);
  view.resize(1300, 860);
  view.show();
  ASSERT_TRUE(runUntil([&] { return !store.items().empty(); }));
  EXPECT_TRUE(view.topBar()->isVisible());
  EXPECT_TRUE(view.gestureHint()->isVisible());
  store.showSummary();
  ASSERT_EQ(store.phase(), ReviewPhase::summary);
  QApplication::processEvents();
  EXPECT_TRUE(view.summary()->isVisible());
  EXPECT_FALSE(view.topBar()->isVisible());
  EXPECT_FALSE(view.gestureHint()->isVisible());
  store.resetAfterSummary();
  QApplication::processEvents();
  EXPECT_FALSE(view.summary()->isVisible());
  EXPECT_TRUE(view.topBar()->isVisible());
  EXPECT_TRUE(view.gestureHint()->isVisible());
}
