/*
 * Checks what can be done with the front photo besides stepping past it: starring it, reading its
 * details and sharing its file, plus the wording of capture dates. Stars pass through the store
 * into a saved set that outlives any one store, and the dock's texts follow the store's state.
 * Sharing depends on the file on disk, so one test deletes it between two calls.
 */
#include "review/NativeReviewView.h"
#include "review/ReviewActionDock.h"
#include "gallery/GalleryFeedbackBanner.h"
#include "review/ReviewDate.h"
#include "review/ReviewLocalStarStore.h"
#include "review/ReviewSharePresenter.h"
#include "review/ReviewSummaryView.h"

#include "ReviewStoreFixture.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>

TEST_F(ReviewStoreFixture, StarsAreCountedKeptAcrossStoresAndRemovedWithTheirNotice) {
  // Two stars are saved before the second store is built, so the one added below makes the three
  // in its notice.
  ReviewLocalStarStore::save({"/elsewhere/a.jpg", "/elsewhere/b.jpg"});
  NativeReviewStore fresh(gallery, clock, {}, &loader);
  servePool(6);
  fresh.pageShown();
  ASSERT_TRUE(runUntil([&] { return !fresh.items().empty(); }));
  const GalleryStack front = *fresh.current();
  const int sparks = fresh.decisionSparkToken();
  fresh.toggleLocalStar(front);
  EXPECT_EQ(fresh.notice(), "已加入本地精选星标 ★（共 3 张）");
  EXPECT_EQ(fresh.decisionSparkToken(), sparks + 1);
  EXPECT_TRUE(ReviewLocalStarStore::load().contains(front.displayPhoto.filePath));
  // Only adding a star raises the spark counter. Taking it back leaves the counter alone, and the
  // two earlier stars stay saved.
  fresh.toggleLocalStar(front);
  EXPECT_EQ(fresh.notice(), "已取消本地精选星标");
  EXPECT_EQ(fresh.decisionSparkToken(), sparks + 1);
  EXPECT_EQ(ReviewLocalStarStore::load().size(), 2);
}

TEST_F(ReviewStoreFixture, TheDockStarsTheFrontPhotoAndOpensItsInformation) {
  servePool(6);
  NativeReviewView view(store);
  view.resize(1380, 880);
  view.show();
  ASSERT_TRUE(runUntil([&] { return !store.items().empty(); }));
  ReviewActionDock& dock = *view.dock();
  EXPECT_TRUE(dock.isVisible());
  // The library's passing messages rest above it, never over its date.
  const std::vector<QWidget*> clear = GalleryFeedbackBanner::keptClear();
  EXPECT_NE(std::find(clear.begin(), clear.end(), &dock), clear.end());
  EXPECT_EQ(dock.starHelp(), "标记为本地精选星标（右键可在文件管理器中定位原片）");
  store.toggleLocalStar(*store.current());
  EXPECT_EQ(dock.starHelp(), "取消精选星标（右键可在文件管理器中定位原片）");
  dock.toggleInfo();
  ASSERT_TRUE(dock.infoPanel());
  QStringList texts;
  for (QLabel* label : dock.infoPanel()->findChildren<QLabel*>()) texts << label->text();
  EXPECT_TRUE(texts.contains(store.current()->fileName()));
  EXPECT_TRUE(texts.contains(store.current()->displayPhoto.filePath));
  EXPECT_TRUE(dock.infoPanel()->findChild<QPushButton*>("review.info.reveal"));
  EXPECT_FALSE(dock.infoPanel()->findChild<QLabel*>("review.info.note"));
  dock.toggleInfo();
  // The panel may need some turns of the event loop to go away, so the test waits for the pointer
  // to turn null.
  EXPECT_TRUE(runUntil([&] { return !dock.infoPanel(); }));

  // "全部留下" drops every mark and opens the summary.
  decide(ReviewDecision::remove);
  store.keepAllAndSummarize();
  EXPECT_EQ(store.phase(), ReviewPhase::summary);
  EXPECT_EQ(view.summary()->confirmText(), "全部留下");
  EXPECT_FALSE(dock.isVisible());
}

// A month loses its leading zero but a day keeps it, so 05:07 reads "5 月 07 日". A bare year passes
// through unchanged.
TEST(ReviewDateTextTest, CaptureDatesInWords) {
  struct Case {
    std::optional<QString> time;
    const char* text;
  } cases[] = {{"2024:05:17 10:22:33", "2024 年 5 月 17 日"}, {"2024:05:07 08:00:00", "2024 年 5 月 07 日"},
               {"2024-05", "2024 年 5 月"},                   {"2024-05-17", "2024 年 5 月 17 日"},
               {"2024", "2024"},                               {std::nullopt, "时间未知"}};
  for (const Case& c : cases) {
    GalleryStack stack = reviewStack("d");
    stack.displayPhoto.captureTime = c.time;
    EXPECT_EQ(ReviewDate::dateText(stack), QString::fromUtf8(c.text)) << c.text;
  }
}

TEST_F(ReviewStoreFixture, SharingHandsOnlyAReadableFile) {
  servePool(4);
  showPage();
  const GalleryStack front = *store.current();
  EXPECT_EQ(await(store.shareableFile(front)), front.displayPhoto.filePath);
  QFile::remove(front.displayPhoto.filePath);
  // A file that cannot be read gives an empty path rather than an error, and the store explains it
  // in a notice.
  EXPECT_EQ(await(store.shareableFile(front)), "");
  EXPECT_EQ(store.notice(), "原片文件不可用或外接盘未连接");
  // The anchor is a 32-pixel square centred on the point, with left and top held to at least 20.
  // Here x is 5 − 16 = −11, raised to 20, while y is 300 − 16 = 284.
  EXPECT_EQ(ReviewSharePresenter::anchorRect({5, 300}), QRect(20, 284, 32, 32));
  EXPECT_EQ(ReviewSharePresenter::anchorRect({400, 10}), QRect(384, 20, 32, 32));
}
