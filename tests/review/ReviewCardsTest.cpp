/*
 * Checks the card geometry and the image side of a card: poses, the window of cards drawn,
 * thumbnail addresses and the status of a photo as it loads. The layout and path rules are static
 * functions called with plain numbers. The photo tests take their folder, loader and clock from
 * the store fixture and go through the static image memory, which is emptied before each of them.
 * Failed loads settle later, so those tests wait with runUntil.
 */
#include "review/ReviewCardLayout.h"
#include "review/ReviewImageMemory.h"
#include "review/ReviewPhotoImage.h"
#include "review/ReviewStackPaths.h"

#include "ReviewStoreFixture.h"

using namespace std::chrono_literals;
using Leaving = ReviewCardLayout::Leaving;

namespace {
// A fetch that fails by finishing with a null image instead of throwing.
QCoro::Task<QImage> nothing() { co_return QImage(); }
}  // namespace

// A swipe of 13 is half progress: the tilt goes from -2.4 halfway to -4.8, which is -3.6. At -40
// the same 2.4 is taken the other way, to 0.
TEST(ReviewCardsTest, PosesFollowTheTable) {
  const QSizeF card(340, 442);
  const auto front = [&](qreal acc) {
    return ReviewCardLayout::pose(0, Leaving::no, ReviewCardLayout::swipeProgress(acc), 0, card, 600);
  };
  EXPECT_EQ(front(0), (ReviewCardPose{1, -2.4, -1.5, 0, 0, 1, 20}));
  const ReviewCardPose half = front(13);
  EXPECT_NEAR(half.scale, 0.994, 1e-9);
  EXPECT_NEAR(half.rotation, -3.6, 1e-9);
  EXPECT_NEAR(half.y, -6, 1e-9);
  EXPECT_NEAR(front(40).rotation, -4.8, 1e-9);
  EXPECT_NEAR(front(-40).rotation, 0, 1e-9);
  EXPECT_NEAR(front(-40).y, 12, 1e-9);

  const ReviewCardPose next = ReviewCardLayout::pose(1, Leaving::no, 0, 0, card, 600);
  EXPECT_NEAR(next.scale, 0.93, 1e-9);
  EXPECT_NEAR(next.opacity, 0.70, 1e-9);
  EXPECT_EQ(QPointF(next.x, next.y), QPointF(42, -26));
  // Three ahead, and one behind with no exit under way, a card has a pose but is fully
  // transparent.
  EXPECT_EQ(ReviewCardLayout::pose(3, Leaving::no, 0, 0, card, 600).opacity, 0);
  EXPECT_EQ(ReviewCardLayout::pose(-1, Leaving::no, 0, 0, card, 600).opacity, 0);
  const ReviewCardPose cut = ReviewCardLayout::pose(-1, Leaving::up, 0, 0, card, 600);
  EXPECT_EQ(cut.y, -278);
  EXPECT_EQ(cut.z, 59);
  // The last argument sets the exit distance. 600 gives 278; with 1 it is 0.78 of the card's
  // height, 344.76, so the card still travels.
  EXPECT_NEAR(ReviewCardLayout::pose(-1, Leaving::up, 0, 0, card, 1).y, -0.78 * 442, 1e-9);
  const ReviewCardPose kept = ReviewCardLayout::pose(-1, Leaving::down, 0, 0, card, 600);
  EXPECT_EQ(QPointF(kept.x, kept.y), QPointF(0, 0.94 * 442));
  EXPECT_EQ(kept.rotation, 12);

  // The width is 0.34 of the stage, held between 300 and 380, and the height is 1.3 times that. A
  // stage of 600 would give 204, so 300 by 390; 1200 would give 408, so 380 by 494.
  for (auto [w, expected] : {std::pair{1000.0, QSizeF(340, 442)}, {600.0, QSizeF(300, 390)}, {1200.0, QSizeF(380, 494)}}) {
    EXPECT_EQ(ReviewCardLayout::cardSize({w, 700}), expected);
  }
}

TEST(ReviewCardsTest, TheStageDrawsOneBehindToThreeAheadAndKeepsACardStillFlyingOut) {
  const auto deck = reviewStacks("c", 20, "2024-03");
  const auto window = [&](int index, std::optional<QString> leaving) {
    const auto w = ReviewCardLayout::window(deck, index, leaving);
    return std::pair{w.first, w.last};
  };
  EXPECT_EQ(window(5, std::nullopt), std::pair(4, 8));
  EXPECT_EQ(window(0, std::nullopt), std::pair(0, 3));
  EXPECT_EQ(window(19, std::nullopt), std::pair(18, 19));
  // The leaving card c5 is two behind index 7 and stretches the window back to 5. c4 is three
  // behind and no longer counts, so the window starts at 6 as usual.
  EXPECT_EQ(window(7, QString("c5")), std::pair(5, 10));
  EXPECT_EQ(window(7, QString("c4")), std::pair(6, 10));
  EXPECT_EQ(ReviewCardLayout::window({}, 0, std::nullopt).last, -1);
}

TEST(ReviewCardsTest, ThumbnailAddressesEncodePlusAndPhotoLibraryItems) {
  // A bare plus in a query is commonly decoded as a space, so it has to go out as %2B.
  const QUrl url = ReviewStackPaths::thumbnailUrl(reviewStack("a", "2024-03", "/lib/a+b c.jpg"), 1000);
  EXPECT_TRUE(url.toString(QUrl::FullyEncoded).contains("path=%2Flib%2Fa%2Bb%20c.jpg&size=1000"))
      << url.toString(QUrl::FullyEncoded).toStdString();
  GalleryStack asset = reviewStack("phasset:X/L0/001", "", "phasset://X/L0/001");
  EXPECT_TRUE(ReviewStackPaths::isApplePhotoAsset(asset));
  EXPECT_EQ(ReviewStackPaths::appleLocalIdentifier(asset), std::optional<QString>("X/L0/001"));
  EXPECT_EQ(ReviewStackPaths::thumbnailUrl(asset, 480).scheme(), "phasset");
  EXPECT_TRUE(ReviewStackPaths::isOnlineLocalPath("phasset://anything", {}));
  EXPECT_FALSE(ReviewStackPaths::isOnlineLocalPath("", {}));
  // The scheme without an identifier after it names no item.
  EXPECT_FALSE(ReviewStackPaths::appleLocalIdentifier(reviewStack("p", "", "phasset://")));
}

class ReviewPhotoTest : public ReviewStoreFixture {
 protected:
  // Stored frames outlive a test, so one left under the same id could make a later photo ready
  // without a load.
  void SetUp() override { ReviewImageMemory::clearAll(); }
};

TEST_F(ReviewPhotoTest, APhotoInMemoryIsReadyAtOnceAndAMissingFileSaysWhy) {
  const GalleryStack stack = reviewStack("m", "2024-03", folder.filePath("m.jpg"));
  // Stored before the photo is built, as the status is read straight after the constructor.
  ReviewImageMemory::store(ReviewDecodedFrame(QImage(1000, 700, QImage::Format_RGB32), false), "m", 1000);
  ReviewPhotoImage inMemory(stack, {340, 442}, 1, ReviewMediaTarget::ContentMode::fill, &loader);
  EXPECT_EQ(inMemory.status(), ReviewPhotoStatus::ready());
  ASSERT_TRUE(inMemory.frameToDraw());
  inMemory.load();
  EXPECT_EQ(loader.inFlightLoads(), 0);

  // A smaller preview is drawn while the sharp one loads; a new stack never shows the old frame.
  ReviewImageMemory::store(ReviewDecodedFrame(QImage(480, 320, QImage::Format_RGB32), true), "n", 480);
  inMemory.setStack(reviewStack("n"));
  // 480 pixels are too few for this card, so the status stays loading although there is a frame to
  // draw.
  EXPECT_EQ(inMemory.status(), ReviewPhotoStatus::loadingLocal());
  EXPECT_EQ(inMemory.frameToDraw()->pixelWidth, 480);
  inMemory.setStack(reviewStack("o"));
  EXPECT_FALSE(inMemory.frameToDraw());
}

TEST_F(ReviewPhotoTest, AFailedLoadTellsAnUnreadableFileFromAnUnmountedDrive) {
  // Declared before the photos that use its address, so it is destroyed after them. Both photos
  // meet the same failure, which leaves the path as the one thing that can change the reason.
  ReviewMediaLoader failing{[](QUrl, int) { return nothing(); }, clock};
  ReviewPhotoImage missing(reviewStack("x", "2024-03", folder.filePath("gone.jpg")), {340, 442}, 1,
                           ReviewMediaTarget::ContentMode::fill, &failing);
  missing.load();
  ASSERT_TRUE(runUntil([&] { return missing.status().kind == ReviewPhotoStatus::Kind::unavailable; }));
  EXPECT_EQ(missing.status().reason, "无法读取该照片");
  EXPECT_EQ(missing.offlineVolumeName(), std::nullopt);

  // The drive's name is the folder below /media. No such folder may exist on the machine that runs
  // the test.
  ReviewPhotoImage offline(reviewStack("y", "2024-03", "/media/NoSuchDrive-QA/DCIM/a.jpg"), {340, 442}, 1,
                           ReviewMediaTarget::ContentMode::fill, &failing);
  offline.load();
  ASSERT_TRUE(runUntil([&] { return offline.status().kind == ReviewPhotoStatus::Kind::unavailable; }));
  EXPECT_EQ(offline.status().reason, "外接盘未连接");
  EXPECT_EQ(offline.offlineVolumeName(), std::optional<QString>("NoSuchDrive-QA"));
}
