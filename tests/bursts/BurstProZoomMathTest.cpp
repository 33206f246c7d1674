#include "bursts/BurstProViewportState.h"
#include "bursts/BurstProZoomMath.h"

#include <gtest/gtest.h>

namespace {

using Z = BurstProZoomMath;

constexpr double kEps = 1e-9;

void expectPoint(QPointF actual, QPointF expected) {
  EXPECT_NEAR(actual.x(), expected.x(), kEps);
  EXPECT_NEAR(actual.y(), expected.y(), kEps);
}

struct RangeCase {
  const char* name;
  QSizeF image;
  QSizeF pane;
  double backing;
  QSizeF fitted;
  double oneToOne;
  double min;
  double max;
};

TEST(BurstProZoomMathTest, FitOneToOneAndRange) {
  const RangeCase cases[] = {
      {"large frame on a 2x screen", {6000, 4000}, {600, 400}, 2, {600, 400}, 5, 1, 7.5},
      {"small frame in a big pane", {600, 400}, {1200, 800}, 1, {1200, 800}, 0.5, 0.5, 4},
      {"backing scale below 1 counts as 1", {6000, 4000}, {600, 400}, 0.5, {600, 400}, 10, 1, 15},
      {"height-bound portrait", {4000, 6000}, {600, 400}, 1, {400.0 * 4000 / 6000, 400}, 4000 / (400.0 * 4000 / 6000), 1, 22.5},
      {"zero image side", {0, 4000}, {600, 400}, 2, {0, 0}, 1, 1, 4},
      {"negative pane side", {6000, 4000}, {600, -1}, 2, {0, 0}, 1, 1, 4},
  };
  for (const RangeCase& c : cases) {
    SCOPED_TRACE(c.name);
    const QSizeF fitted = Z::fittedPointSize(c.image, c.pane);
    EXPECT_NEAR(fitted.width(), c.fitted.width(), kEps);
    EXPECT_NEAR(fitted.height(), c.fitted.height(), kEps);
    EXPECT_NEAR(Z::oneToOneScale(c.image, c.pane, c.backing), c.oneToOne, kEps);
    EXPECT_NEAR(Z::minZoomScale(c.image, c.pane, c.backing), c.min, kEps);
    EXPECT_NEAR(Z::maxZoomScale(c.image, c.pane, c.backing), c.max, kEps);
  }
  // A tiny frame can shrink to its 1:1 size, but never below 0.01.
  EXPECT_NEAR(Z::minZoomScale({2, 1}, {1000, 500}, 1), 0.01, kEps);
}

TEST(BurstProZoomMathTest, ClampedZoom) {
  // 3000 px wide, fitted to 1000 points at scale 1: 1:1 is 3, the top 4.5.
  EXPECT_NEAR(Z::clampedZoom(100, {3000, 2000}, {1000, 1000}, 1), 4.5, kEps);
  EXPECT_NEAR(Z::clampedZoom(0.001, {3000, 2000}, {1000, 1000}, 1), 1, kEps);
  EXPECT_NEAR(Z::clampedZoom(2.2, {3000, 2000}, {1000, 1000}, 1), 2.2, kEps);
}

TEST(BurstProZoomMathTest, OffsetFollowsFocusWithinEdges) {
  const QSizeF image(6000, 4000), pane(600, 400);
  // At (or just above) fit there is nothing to pan.
  expectPoint(Z::clampedOffset({0, 0}, 1.0005, image, pane), {0, 0});
  expectPoint(Z::clampedOffset({0.9, 0.1}, 1, image, pane), {0, 0});
  // Top-left corner of the image in the pane's top-left corner.
  expectPoint(Z::clampedOffset({0, 0}, 2, image, pane), {300, 200});
  expectPoint(Z::clampedOffset({1, 1}, 2, image, pane), {-300, -200});
  expectPoint(Z::clampedOffset({0.5, 0.5}, 3, image, pane), {0, 0});
  // A focus outside 0…1 counts as the edge.
  expectPoint(Z::clampedOffset({-3, 7}, 2, image, pane), {300, -200});
  // An axis on which the scaled image is smaller than the pane stays centred.
  expectPoint(Z::clampedOffset({0, 0}, 1.5, {1000, 4000}, pane), {0, 100});
  expectPoint(Z::clampedOffset({0, 0}, 2, {0, 0}, pane), {0, 0});
}

TEST(BurstProZoomMathTest, DragMovesFocusAgainstThePointer) {
  const QSizeF image(6000, 4000), pane(600, 400);
  // Scaled image 1200 × 800: 120 points of drag to the right is a tenth of its width to the left.
  expectPoint(Z::updatedNormalizedFocus({0.5, 0.5}, {120, -80}, 2, image, pane), {0.4, 0.6});
  expectPoint(Z::updatedNormalizedFocus({0.1, 0.9}, {600, -400}, 2, image, pane), {0, 1});
  // At fit the focus is the centre whatever the drag.
  expectPoint(Z::updatedNormalizedFocus({0.2, 0.2}, {50, 50}, 1.001, image, pane), {0.5, 0.5});
  // Degenerate sizes divide by 1: the start point moved by the translation, clamped.
  expectPoint(Z::updatedNormalizedFocus({0.5, 0.5}, {0.25, -0.25}, 2, {0, 0}, pane), {0.25, 0.75});
}

TEST(BurstProViewportStateTest, FitOneToOneAndFreeZoom) {
  const QSizeF image(6000, 4000), pane(600, 400);
  BurstProViewportState v;
  EXPECT_TRUE(v.isFitMode());

  v.toggleFitAndOneToOne(image, pane, 2);
  EXPECT_NEAR(v.zoomScale, 5, kEps);
  EXPECT_TRUE(v.isOriginalDetailActive);
  EXPECT_TRUE(v.isFollowingOneToOne);
  v.normalizedFocus = {0.2, 0.3};

  // A pinch leaves 1:1 following and keeps detail mode and focus.
  v.setZoom(3, image, pane, 2);
  EXPECT_NEAR(v.zoomScale, 3, kEps);
  EXPECT_TRUE(v.isOriginalDetailActive);
  EXPECT_FALSE(v.isFollowingOneToOne);
  EXPECT_EQ(v.normalizedFocus, QPointF(0.2, 0.3));

  // Back within 0.02 of fit: fit, centred.
  v.setZoom(1.01, image, pane, 2);
  EXPECT_TRUE(v.isFitMode());
  EXPECT_FALSE(v.isOriginalDetailActive);
  EXPECT_EQ(v.normalizedFocus, QPointF(0.5, 0.5));

  // An explicit detail mode near fit keeps detail and focus.
  v.normalizedFocus = {0.7, 0.7};
  v.setZoom(1.01, image, pane, 2, true);
  EXPECT_TRUE(v.isOriginalDetailActive);
  EXPECT_FALSE(v.isFitMode());
  EXPECT_EQ(v.normalizedFocus, QPointF(0.7, 0.7));
  v.setZoom(1.01, image, pane, 2, false);
  EXPECT_EQ(v.normalizedFocus, QPointF(0.5, 0.5));
  v.normalizedFocus = {0.7, 0.7};
  v.setZoom(2, image, pane, 2, false);
  EXPECT_FALSE(v.isOriginalDetailActive);
  EXPECT_EQ(v.normalizedFocus, QPointF(0.7, 0.7));
}

TEST(BurstProViewportStateTest, ToggleReturnsToFitFromAnyDetail) {
  const QSizeF image(6000, 4000), pane(600, 400);
  struct Case {
    const char* name;
    BurstProViewportState start;
  };
  const Case cases[] = {
      {"one-to-one", {5, true, true, {0.1, 0.1}}},
      {"free zoom", {2.5, true, false, {0.3, 0.6}}},
      {"fit zoom with detail on", {1, true, false, {0.5, 0.5}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BurstProViewportState v = c.start;
    v.toggleFitAndOneToOne(image, pane, 2);
    EXPECT_EQ(v, BurstProViewportState{});
  }
}

}  // namespace
