#include "bursts/BurstFramePreviewSheet.h"
#include "bursts/BurstShortcutConditions.h"
#include "bursts/NativeBurstsStore.h"
#include "bursts/NativeBurstsTableView.h"
#include "bursts/NativeBurstsView.h"
#include "core/CrossModuleHandoffCoordinator.h"
#include "core/NativeColdCache.h"
#include "core/Paths.h"
#include "design/Appearance.h"
#include "design/DS.h"
#include "design/DSActivitySpinner.h"
#include "gallery/HandoffScopeBanner.h"

#include "EventLoop.h"
#include "FakeService.h"
#include "QStringPrinter.h"
#include "WindowKeys.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace {

QByteArray burstsPageJpeg() {
  QImage image(48, 32, QImage::Format_RGB32);
  image.fill(Qt::darkGreen);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPEG");
  return bytes;
}

// The bursts page over a scripted service answering one group of three frames.
class NativeBurstsViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QDir(Paths::coldCacheDir()).removeRecursively();
    BurstShortcutConditions::shared().setActiveTabIsBursts(true);
    service.on("GET", "api/cache/revision-state", {.body = R"({"db_revision": 3})"});
    QJsonArray frames;
    for (int i = 1; i <= 3; ++i) {
      frames.append(QJsonObject{{"file_path", QStringLiteral("/page/%1.jpg").arg(i)}, {"recommend_keep", i == 1 ? 1 : 0}});
    }
    service.on("GET", "api/bursts",
               {.body = QJsonDocument(QJsonObject{{"burst_groups", QJsonArray{frames}}}).toJson(QJsonDocument::Compact)});
    service.on("GET", "api/thumbnail", {.body = burstsPageJpeg(), .contentType = "image/jpeg"});
  }
  void TearDown() override { BurstShortcutConditions::shared().setActiveTabIsBursts(false); }

  void showPage() {
    page.setShowsDialogs(false);
    page.resize(1280, 820);
    page.show();
    QApplication::setActiveWindow(&page);
    ASSERT_TRUE(runUntil([&] { return !store.isLoading() && !store.groups().empty(); }));
  }

  FakeService service;
  NativeBurstsStore store{service.baseUrl()};
  NativeBurstsView page{store, {}};
};

// Keys come as the window system sends them, to the window with the keyboard. Space previews
// the focused frame and Return keeps it; in the preview the arrows step, Return keeps and
// Escape closes. Both work again once the preview has closed, however it closed.
TEST_F(NativeBurstsViewTest, TheListsAndThePreviewsKeysWorkThroughTheWindowAgainAfterThePreviewCloses) {
  showPage();
  ASSERT_TRUE(WindowKeys::activate(page));
  const BurstSequenceGroup group = store.groups().front();
  page.table().onFocusFrame(group, group.frames[1]);
  ASSERT_TRUE(page.browseKeyMonitor().isInstalled());

  for (int round = 0; round < 2; ++round) {
    QTest::keyClick(page.windowHandle(), Qt::Key_Space);
    ASSERT_TRUE(runUntil([&] { return page.previewSheet() && page.previewSheet()->isVisible(); })) << round;
    BurstFramePreviewSheet* sheet = page.previewSheet();
    EXPECT_FALSE(page.browseKeyMonitor().isInstalled());
    ASSERT_TRUE(WindowKeys::activate(*sheet));
    EXPECT_EQ(sheet->positionText(), "2 / 3");
    QTest::keyClick(sheet->windowHandle(), Qt::Key_Right);
    EXPECT_EQ(sheet->positionText(), "3 / 3");
    QTest::keyClick(sheet->windowHandle(), Qt::Key_Left);
    EXPECT_EQ(sheet->positionText(), "2 / 3");
    const bool keptInSheet = store.keptPaths(group).contains(group.frames[1].filePath);
    QTest::keyClick(sheet->windowHandle(), Qt::Key_Return);
    EXPECT_NE(store.keptPaths(group).contains(group.frames[1].filePath), keptInSheet) << round;
    if (round == 0) {
      QTest::keyClick(sheet->windowHandle(), Qt::Key_Escape);  // the sheet's own key
    } else {
      sheet->close();  // its close button, the window manager
    }
    ASSERT_TRUE(runUntil([&] { return !page.previewSheet(); })) << round;
    EXPECT_TRUE(page.browseKeyMonitor().isInstalled()) << round;

    ASSERT_TRUE(WindowKeys::activate(page));
    const bool keptBefore = store.keptPaths(group).contains(group.frames[1].filePath);
    QTest::keyClick(page.windowHandle(), Qt::Key_Return);
    EXPECT_NE(store.keptPaths(group).contains(group.frames[1].filePath), keptBefore) << round;
  }
}

// The preview sheet: a turning spinner while the frame is on its way; the keep toggle in the
// success colours, springing when toggled; the navigation capsule's arrows disabled at the ends
// and the stage's arrows absent there, each a button with its help.
TEST_F(NativeBurstsViewTest, ThePreviewSpinsWhileLoadingAndItsControlsAreButtons) {
  service.on("GET", "api/thumbnail", {.body = burstsPageJpeg(), .delay = std::chrono::milliseconds(2500),
                                      .contentType = "image/jpeg"});
  showPage();
  const BurstSequenceGroup group = store.groups().front();
  page.openPreview(group.id, group.frames[0].filePath);
  BurstFramePreviewSheet* sheet = page.previewSheet();
  ASSERT_TRUE(sheet);
  EXPECT_TRUE(sheet->stageShowsSpinner());
  EXPECT_EQ(sheet->positionText(), "1 / 3");
  EXPECT_FALSE(sheet->previousButton()->isEnabled());
  EXPECT_TRUE(sheet->nextButton()->isEnabled());
  const QList<QAbstractButton*> stagePrev = sheet->stage()->findChildren<QAbstractButton*>();
  QStringList stageTips;
  for (QAbstractButton* b : stagePrev) {
    if (!b->isHidden()) stageTips << b->toolTip();
  }
  EXPECT_TRUE(stageTips.contains("下一张（→）"));
  EXPECT_FALSE(stageTips.contains("上一张（←）"));  // absent at the first frame, not disabled

  // The first frame is recommended, so kept: toggling it springs to the not-kept look.
  ASSERT_TRUE(store.keptPaths(group).contains(group.frames[0].filePath));
  EXPECT_EQ(sheet->keptness(), 1.0);
  EXPECT_EQ(sheet->keepToggle()->accessibleName(), "取消保留当前照片");
  sheet->keepToggle()->click();
  EXPECT_FALSE(store.keptPaths(group).contains(group.frames[0].filePath));
  EXPECT_EQ(sheet->keepToggle()->accessibleName(), "勾选保留当前照片");
  ASSERT_TRUE(runUntil([&] { return sheet->keptness() == 0.0; }));

  ASSERT_TRUE(runUntil([&] { return !sheet->image().isNull(); }));
  EXPECT_FALSE(sheet->stageShowsSpinner());
  sheet->step(2);
  EXPECT_EQ(sheet->positionText(), "3 / 3");
  EXPECT_FALSE(sheet->nextButton()->isEnabled());
  sheet->close();
}

// The page's colours follow a switch to dark while it runs: the summary's counts and
// captions, and the toast, which rises in from the bottom edge.
TEST_F(NativeBurstsViewTest, TheSummaryFollowsADarkSwitchAndTheToastSlidesIn) {
  Appearance::shared().setMode(QStringLiteral("light"));
  showPage();
  auto* groups = page.findChild<QLabel*>("bursts.summary.groups");
  ASSERT_TRUE(groups);
  EXPECT_EQ(groups->palette().color(QPalette::WindowText), DS::Color::accent.resolve(false));
  Appearance::shared().setMode(QStringLiteral("dark"));
  QApplication::processEvents();
  EXPECT_EQ(groups->palette().color(QPalette::WindowText), DS::Color::accent.resolve(true));
  auto* caption = page.findChild<QLabel*>("bursts.summary.groupsCaption");
  ASSERT_TRUE(caption);
  EXPECT_EQ(caption->palette().color(QPalette::WindowText), DS::System::secondaryLabel.resolve(true));
  Appearance::shared().setMode(QStringLiteral("light"));

  store.showToast(QStringLiteral("已刷新，当前共 1 组连拍"));
  EXPECT_EQ(page.toastText(), "已刷新，当前共 1 组连拍");
  QWidget* toast = page.toastWidget();
  const int resting = page.height() - 18 - toast->sizeHint().height();
  EXPECT_GT(toast->y(), resting);  // still at the bottom edge
  ASSERT_TRUE(runUntil([&] { return toast->y() == resting; }));
}

// A hand-off banner shown alone lies 8 below the header, at most the cards' width and centred
// like them.
TEST_F(NativeBurstsViewTest, TheHandoffBannerIsCentredAtMostTheContentWidth) {
  service.on("POST", "api/handoff/resolve",
             {.body = R"({"accepted_count": 2, "excluded_summary": "", "burst_groups": []})"});
  page.setShowsDialogs(false);
  page.resize(1600, 900);
  page.show();
  ASSERT_TRUE(runUntil([&] { return !store.isLoading() && !store.groups().empty(); }));
  auto& handoffs = CrossModuleHandoffCoordinator::shared();
  handoffs.dispatch(HandoffSource::gallerySelection, HandoffTarget::bursts, {}, {"/page/1.jpg", "/page/2.jpg"});
  ASSERT_TRUE(runUntil([&] { return store.activeHandoffToken().has_value() && !store.isResolvingHandoff(); }));
  auto* banner = page.findChild<HandoffScopeBanner*>();
  ASSERT_TRUE(banner);
  ASSERT_TRUE(runUntil([&] { return banner->isVisible() && banner->width() > 0; }));
  QApplication::processEvents();
  EXPECT_EQ(banner->width(), int(DS::Layout::maxContentWidth));
  const QRect shown(banner->mapTo(&page, QPoint()), banner->size());
  EXPECT_NEAR(shown.center().x(), page.rect().center().x(), 1);
  EXPECT_EQ(banner->y(), 8) << "top padding 8 with no cold-cache banner above it";
  handoffs.clear(HandoffTarget::bursts);
}

// The loading state shows its accent spinner in a card that scrolls in a short window.
TEST_F(NativeBurstsViewTest, TheLoadingStateTurnsItsSpinner) {
  service.on("GET", "api/bursts", {.body = R"({"burst_groups": []})", .delay = std::chrono::milliseconds(2000)});
  page.setShowsDialogs(false);
  page.resize(900, 300);
  page.show();
  ASSERT_TRUE(runUntil([&] { return page.content() == NativeBurstsView::Content::Loading; }));
  ASSERT_TRUE(page.loadingSpinner());
  EXPECT_TRUE(page.loadingSpinner()->isVisible());
  const int lead = page.loadingSpinner()->lead();
  ASSERT_TRUE(runUntil([&] { return page.loadingSpinner()->lead() != lead; }));  // it turns
  ASSERT_TRUE(runUntil([&] { return !store.isLoading(); }));
  EXPECT_EQ(page.content(), NativeBurstsView::Content::Empty);
}

}  // namespace
