#include "cull/CullCoverFlowFilmstrip.h"

#include "CullViewFixture.h"
#include "Settle.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

using Filmstrip = CullCoverFlowFilmstrip;

TEST(CullCoverFlowFilmstripGeometryTest, TableOfDistances) {
  const struct {
    int delta;
    double rotation, scale, offsetX, offsetY, opacity;
  } cases[] = {
      {0, 0, 1.22, 0, -6.5, 1},          {1, -22, 1.04, -3.8, -1.5, 0.92}, {-1, 22, 1.04, 3.8, -1.5, 0.92},
      {2, -30, 0.96, -7.6, 1.5, 0.82},   {-3, 38, 0.915, 11.4, 1.5, 0.74}, {4, -44, 0.89, -15.2, 1.5, 0.7},
      {5, -44, 0.865, -15.2, 1.5, 0.66}, {30, -44, 0.86, -15.2, 1.5, 0.62}, {-30, 44, 0.86, 15.2, 1.5, 0.62},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.delta);
    const Filmstrip::Geometry g = Filmstrip::geometry(c.delta);
    EXPECT_NEAR(g.rotation, c.rotation, 1e-9);
    EXPECT_NEAR(g.scale, c.scale, 1e-9);
    EXPECT_NEAR(g.offsetX, c.offsetX, 1e-9);
    EXPECT_NEAR(g.offsetY, c.offsetY, 1e-9);
    EXPECT_NEAR(g.opacity, c.opacity, 1e-9);
  }
  EXPECT_EQ(Filmstrip::geometry(0).shadowRadius, 11);
  EXPECT_EQ(Filmstrip::geometry(3).shadowRadius, 4);
  EXPECT_EQ(Filmstrip::zIndex(0, false), 200);
  EXPECT_EQ(Filmstrip::zIndex(-3, true), 125);
  EXPECT_EQ(Filmstrip::zIndex(30, false), 1);
  EXPECT_EQ(Filmstrip::zIndex(30, true), 16);
  // Between two whole distances the look is mixed, so the cells glide as the focus moves.
  EXPECT_NEAR(Filmstrip::geometryAt(0.5).rotation, -11, 1e-9);
  // Cells right of the focus turn their far edge away: it is drawn shorter.
  const QTransform turn = Filmstrip::perspectiveTurn(-30, 72);
  const QLineF near(turn.map(QPointF(-36, -36)), turn.map(QPointF(-36, 36)));
  const QLineF far(turn.map(QPointF(36, -36)), turn.map(QPointF(36, 36)));
  EXPECT_LT(far.length(), near.length());
}

class CullCoverFlowFilmstripTest : public CullViewFixture {};

TEST_F(CullCoverFlowFilmstripTest, FocusFollowsHoverElseTheCurrentPhotoAndAClickOpensIt) {
  Filmstrip strip(store);
  EXPECT_EQ(strip.photoCount(), 0);
  EXPECT_EQ(strip.activeIndex(), 0);
  open(sessionOf("s1", {3, 1, 4}));
  strip.resize(900, static_cast<int>(Filmstrip::kHeight));
  strip.show();
  ASSERT_EQ(strip.photoCount(), 8);
  EXPECT_EQ(strip.activeIndex(), 0);  // the first group's best photo

  store.openGroup(store.current()->groups[2]);
  EXPECT_EQ(strip.activeIndex(), 4);
  EXPECT_EQ(strip.focusIndex(), 4);

  // The focus cell is drawn largest; hovering the cell three places to the right moves it.
  runUntil([&] { return false; }, 700ms);  // the focus and scroll springs settle
  const QRectF target = strip.cellBounds(7);
  QTest::mouseMove(&strip, target.center().toPoint());
  EXPECT_EQ(strip.hoveredIndex(), 7);
  EXPECT_EQ(strip.focusIndex(), 7);
  EXPECT_EQ(strip.activeIndex(), 4);  // hovering chooses nothing
  QTest::mouseClick(&strip, Qt::LeftButton, {}, strip.cellBounds(7).center().toPoint());
  EXPECT_EQ(store.currentPhotoPath(), "/s1/g2_3.jpg");
  EXPECT_EQ(store.mode(), CullViewMode::loupe);
}

TEST_F(CullCoverFlowFilmstripTest, PrewarmsTheFirst64ThumbnailsFourAtATime) {
  fake.on("GET", "api/thumbnail", {200, jpeg(32, 32), 40ms, "image/jpeg"});
  open(sessionOf("p500", {250, 250}));
  Filmstrip strip(store);
  strip.resize(400, static_cast<int>(Filmstrip::kHeight));
  strip.show();
  ASSERT_TRUE(runUntil([&] { return strip.prewarmStarted() == Filmstrip::kPrewarmCount; }, 20s));
  ASSERT_TRUE(runUntilIdle(20s));
  EXPECT_EQ(strip.prewarmStarted(), 64);
  EXPECT_LE(strip.prewarmPeak(), 4);
  EXPECT_EQ(strip.prewarmPeak(), 4);

  // A small session prewarms all it has; no session, nothing.
  open(sessionOf("p10", {10}));
  ASSERT_TRUE(runUntil([&] { return strip.prewarmStarted() == 10; }, 20s));
  store.closeSession();
  EXPECT_EQ(strip.photoCount(), 0);
}

}  // namespace
