/*
 * Pins down the pure geometry of the wheel's card for a width of 336: where tiles, plus, name and
 * drawer lie, and which part is drawn and takes clicks. The functions are static and keep no
 * state, so each case stands alone.
 */
#include "launcher/AppWheelPanelLayout.h"

#include <gtest/gtest.h>

namespace {

using Layout = AppWheelPanelLayout;

TEST(AppWheelPanelLayoutTest, TilesAndThePlusAreCentredAsOneRow) {
  struct Case {
    int apps;
    std::vector<qreal> tileX;
    qreal side;
    QRectF plus;
  };
  // Three tiles of 46 with gaps of 12, then 14 and the plus of 40, make 216, so the row starts at
  // (336 - 216) / 2 = 60. From six tiles on the smaller sizes apply, and nine applications give
  // the same row as six.
  const std::vector<Case> cases{
      {0, {}, 0, {148, 12, 40, 40}},
      {3, {60, 118, 176}, 46, {236, 12, 40, 40}},
      {5, {2, 60, 118, 176, 234}, 46, {294, 12, 40, 40}},
      {6, {11, 57, 103, 149, 195, 241}, 38, {289, 10, 36, 36}},
      {9, {11, 57, 103, 149, 195, 241}, 38, {289, 10, 36, 36}},
  };
  for (const Case& c : cases) {
    const Layout::Geometry g = Layout::layout(336, c.apps, false);
    ASSERT_EQ(g.tiles.size(), c.tileX.size()) << c.apps;
    for (size_t i = 0; i < g.tiles.size(); ++i) {
      EXPECT_EQ(g.tiles[i], QRectF(c.tileX[i], 9, c.side, c.side)) << c.apps << " " << i;
    }
    EXPECT_EQ(g.plus, c.plus) << c.apps;
  }
  // Above the photo the drawer opens upwards and everything else moves down by its height.
  const Layout::Geometry up = Layout::layout(336, 3, true);
  EXPECT_EQ(up.tiles[0], QRectF(60, 61, 46, 46));
  EXPECT_EQ(up.fileName, QRectF(16, 115, 304, 16));
  EXPECT_EQ(up.drawer, QRectF(0, 0, 336, 52));
  EXPECT_EQ(up.divider, QRectF(16, 52, 304, 1));
  const Layout::Geometry down = Layout::layout(336, 3, false);
  EXPECT_EQ(down.fileName, QRectF(16, 63, 304, 16));
  EXPECT_EQ(down.drawer, QRectF(0, 92, 336, 52));
}

TEST(AppWheelPanelLayoutTest, TheCardAndWhatTakesClicksFollowTheDrawer) {
  EXPECT_EQ(Layout::cardFrame(336, false, false), QRectF(0, 0, 336, 92));
  EXPECT_EQ(Layout::cardFrame(336, false, true), QRectF(0, 52, 336, 92));
  EXPECT_EQ(Layout::cardFrame(336, true, true), QRectF(0, 0, 336, 144));
  EXPECT_EQ(Layout::cardRadius(false), 46);
  EXPECT_EQ(Layout::cardRadius(true), 24);
  EXPECT_EQ(Layout::hitFrame(336, false, false), QRectF(0, 0, 336, 92));
  EXPECT_EQ(Layout::hitFrame(336, false, true), QRectF(0, 52, 336, 92));
  // An open card covers 92 + 52 = 144 from the top, whichever way the drawer opens.
  EXPECT_EQ(Layout::hitFrame(336, true, false), QRectF(0, 0, 336, 144));
}

}  // namespace
