/*
 * Checks how a photo becomes the blurred, tinted background of the deck. The palette takes colours
 * from regions of the image and holds them to the appearance's ranges, while the blur makes a
 * small soft copy. The backdrop widget combines both for its current stack, using decoded frames
 * from a shared memory cache and leaving its blurred copy there. Its work passes through the
 * thread pool and the event loop, so the loaded key tells when a look has arrived.
 */
#include "review/ReviewAmbientPalette.h"
#include "review/ReviewBackdrop.h"
#include "review/ReviewBackdropBlur.h"
#include "review/ReviewDecodedFrame.h"
#include "review/ReviewImageMemory.h"

#include "EventLoop.h"
#include "ReviewFixtures.h"

#include <QThreadPool>

#include <gtest/gtest.h>

namespace {
QImage filled(QSize size, QColor color) {
  // A new QImage has uninitialised pixels, so the fill is what defines them.
  QImage image(size, QImage::Format_RGB32);
  image.fill(color);
  return image;
}
}  // namespace

TEST(ReviewAmbientPalette, ColoursAreHeldToTheAppearancesRanges) {
  // Black has neither brightness nor saturation, so both rise to the dark appearance's lower
  // bounds, 0.14 and 0.24.
  for (const QColor& c : {ReviewAmbientPalette::extract(filled({40, 30}, Qt::black), false).c1,
                          ReviewAmbientPalette::extract(filled({40, 30}, Qt::black), false).c3}) {
    EXPECT_NEAR(c.valueF(), 0.14, 1e-3);
    EXPECT_NEAR(c.hsvSaturationF(), 0.24, 1e-3);
  }
  EXPECT_NEAR(ReviewAmbientPalette::extract(filled({40, 30}, Qt::white), false).c2.valueF(), 0.36, 1e-3);
  // Mid grey has a value of 128 / 255 ≈ 0.50, which the light appearance lifts to 0.926.
  const ReviewAmbientPalette grey = ReviewAmbientPalette::extract(filled({40, 30}, QColor(128, 128, 128)), true);
  for (const QColor& c : {grey.c1, grey.c2, grey.c3}) {
    EXPECT_NEAR(c.hsvSaturationF(), 0.10, 1e-3);
    EXPECT_NEAR(c.valueF(), 0.926, 1e-3);
  }
  EXPECT_EQ(ReviewAmbientPalette::extract(QImage(), true), ReviewAmbientPalette::defaultLight());
  EXPECT_EQ(ReviewAmbientPalette::extract(QImage(), false), ReviewAmbientPalette::defaultDark());

  // Each colour comes from its own region: red top-left, blue bottom-right.
  QImage split = filled({60, 60}, Qt::gray);
  for (int y = 0; y < 30; ++y) {
    for (int x = 0; x < 30; ++x) split.setPixelColor(x, y, Qt::red);
  }
  for (int y = 30; y < 60; ++y) {
    for (int x = 30; x < 60; ++x) split.setPixelColor(x, y, Qt::blue);
  }
  const ReviewAmbientPalette tinted = ReviewAmbientPalette::extract(split, false);
  EXPECT_NEAR(tinted.c2.hsvHueF(), 0.0, 0.02);
  EXPECT_NEAR(tinted.c3.hsvHueF(), 240.0 / 360, 0.02);
  // Pure blue has saturation 1, so 0.76 is the upper bound at work.
  EXPECT_NEAR(tinted.c3.hsvSaturationF(), 0.76, 1e-3);
}

TEST(ReviewBackdropBlur, TheCopyIsSmallBlurredAndKeepsItsEdges) {
  struct Case {
    QSize source, reduced;
  };
  // The longer side becomes 112 and the other follows: 3000 × 112 / 4000 = 84. For a height of 100
  // that would give 2.8, which is raised to 16, and a small source is enlarged.
  for (const Case& c : {Case{{4000, 3000}, {112, 84}}, Case{{4000, 100}, {112, 16}}, Case{{50, 50}, {112, 112}}}) {
    EXPECT_EQ(ReviewBackdropBlur::reducedSize(c.source), c.reduced);
  }
  // A hard edge turns into a gradient; a flat image stays flat to its borders.
  QImage half = filled({400, 300}, Qt::black);
  for (int y = 0; y < 300; ++y) {
    for (int x = 200; x < 400; ++x) half.setPixelColor(x, y, Qt::white);
  }
  const QImage blurred = ReviewBackdropBlur::makePreblurredBackdrop(half);
  ASSERT_EQ(blurred.size(), QSize(112, 84));
  // The edge at x = 200 of 400 lands at 56 of 112, so this pixel mixes both halves.
  const int mid = qGray(blurred.pixel(56, 42));
  EXPECT_GT(mid, 60);
  EXPECT_LT(mid, 200);
  EXPECT_LT(qGray(blurred.pixel(0, 0)), 20);
  EXPECT_GT(qGray(blurred.pixel(111, 83)), 235);
  // A blur that counted the area outside the image as black would darken these corners. The height
  // is 200 × 112 / 300 ≈ 74.7, rounded to 75, so row 74 is the last.
  const QImage flat = ReviewBackdropBlur::makePreblurredBackdrop(filled({300, 200}, QColor(200, 100, 50)));
  EXPECT_EQ(flat.pixelColor(0, 0).red(), 200);
  EXPECT_EQ(flat.pixelColor(111, 74).blue(), 50);
  EXPECT_TRUE(ReviewBackdropBlur::makePreblurredBackdrop(QImage()).isNull());
}

TEST(ReviewBackdrop, ThePhotoLayerOpacityFollowsTheIntensityAndAppearance) {
  // The intensity is scaled by 0.34 in the dark and 0.22 in the light: 0.72 × 0.34 = 0.2448.
  EXPECT_NEAR(ReviewBackdrop::photoOpacity(0.72, false), 0.2448, 1e-9);
  EXPECT_NEAR(ReviewBackdrop::photoOpacity(0.38, true), 0.0836, 1e-9);
}

// The backdrop takes a photo's look from memory, skips photos passed within the settle time,
// and shows a photo seen before at once from its cached blur.
TEST(ReviewBackdrop, ANewPhotoCrossFadesInAndASkippedOneCostsNothing) {
  // The cache is shared across the process, so entries left by another test could otherwise
  // satisfy or spoil the checks below.
  ReviewImageMemory::clearAll();
  const GalleryStack red = reviewStack("red");
  const GalleryStack blue = reviewStack("blue");
  const GalleryStack skipped = reviewStack("skipped");
  ReviewImageMemory::store(ReviewDecodedFrame(filled({800, 600}, Qt::red), false), red.stackId, 1000);
  ReviewImageMemory::store(ReviewDecodedFrame(filled({800, 600}, Qt::blue), false), blue.stackId, 1000);
  ReviewImageMemory::store(ReviewDecodedFrame(filled({800, 600}, Qt::green), false), skipped.stackId, 1000);
  ReviewBackdrop backdrop(0.46, nullptr, nullptr);
  backdrop.resize(400, 300);

  backdrop.setStack(red);
  ASSERT_TRUE(runUntil([&] { return backdrop.loadedKey() == "red"; }));
  const QColor redTint = backdrop.darkPalette().c1;
  EXPECT_NEAR(redTint.hsvHueF(), 0.0, 0.02);
  EXPECT_EQ(backdrop.image().size(), QSize(112, 84));
  EXPECT_FALSE(ReviewImageMemory::blurredBackdrop("red").isNull());

  backdrop.setStack(skipped);
  // No events run between these two calls, so the skipped stack is replaced before its settle time
  // can end.
  backdrop.setStack(blue);
  ASSERT_TRUE(runUntil([&] { return backdrop.loadedKey() == "blue"; }));
  EXPECT_NEAR(backdrop.darkPalette().c1.hsvHueF(), 240.0 / 360, 0.02);
  EXPECT_TRUE(ReviewImageMemory::blurredBackdrop("skipped").isNull());

  // Seen before: back without the settle wait. Once the palette work on the pool is done, what it
  // posted brings the look back; no timer has to run.
  backdrop.setStack(red);
  // The pool must finish first: events drained earlier could miss a result that had not been
  // posted yet.
  QThreadPool::globalInstance()->waitForDone();
  drainEvents();
  EXPECT_EQ(backdrop.loadedKey(), "red");
  // No photo keeps the look on show.
  backdrop.setStack(std::nullopt);
  EXPECT_EQ(backdrop.loadedKey(), "red");
}
