/*
 * Checks the grid's arithmetic with plain numbers; no widget or store takes part. Each test hands
 * a width and a requested column count to update(), and the geometry queries then answer for that
 * width. The expected values build on an inset of 18 at the left, right and top.
 */
#include "gallery/GalleryGridLayout.h"

#include <gtest/gtest.h>

namespace {

TEST(NativeGalleryGridLayoutTest, ColumnAndSpacingTable) {
  struct Row {
    int requested, columns;
    qreal spacing;
  };
  // Requests are held to 4 to 10 columns: 0 and 3 give 4, 12 gives 10. The gap shrinks to 12 from
  // six columns and to 9 from nine.
  for (const Row row : {Row{0, 4, 16}, Row{3, 4, 16}, Row{4, 4, 16}, Row{5, 5, 16}, Row{6, 6, 12}, Row{7, 7, 12},
                        Row{8, 8, 12}, Row{9, 9, 9}, Row{10, 10, 9}, Row{12, 10, 9}}) {
    SCOPED_TRACE(row.requested);
    GalleryGridLayout layout;
    layout.update(2000, row.requested);
    EXPECT_EQ(GalleryGridLayout::columnsFor(row.requested), row.columns);
    EXPECT_EQ(layout.spacing(), row.spacing);
    EXPECT_EQ(layout.lineSpacing(), row.spacing + 2);
    EXPECT_EQ(layout.itemsPerRow(), row.columns);
  }
}

TEST(NativeGalleryGridLayoutTest, SideFollowsWidthAndIgnoresTinyOrNarrowChanges) {
  GalleryGridLayout layout;
  EXPECT_TRUE(layout.update(1036, 7));
  EXPECT_EQ(layout.itemSide(), 132);  // floor((1000 - 72) / 7)
  EXPECT_FALSE(layout.update(1037, 7)) << "a side within 1 point keeps the layout";
  EXPECT_EQ(layout.itemSide(), 132);
  EXPECT_FALSE(layout.update(130, 7)) << "94 points available: too narrow to resize";
  EXPECT_EQ(layout.itemSide(), 132);
  EXPECT_TRUE(layout.update(1500, 4));
  EXPECT_EQ(layout.itemSide(), 354);  // floor((1464 - 48) / 4)
}

TEST(NativeGalleryGridLayoutTest, FramesHitTestingAndVisibleBand) {
  GalleryGridLayout layout;
  layout.update(1036, 7);
  EXPECT_EQ(layout.itemRect(0), QRectF(18, 18, 132, 132));
  // Seven cards fill 924 of the 1000 points, so the six gaps share the other 76, about 12.67 each.
  EXPECT_DOUBLE_EQ(layout.itemRect(6).right(), 1036 - 18);  // rows are justified to both insets
  EXPECT_EQ(layout.itemRect(7).top(), 18 + 132 + 14);
  EXPECT_EQ(layout.contentHeight(15), 18 + 3 * 132 + 2 * 14 + 26);
  EXPECT_EQ(layout.indexAt(QPointF(20, 20), 15), 0);
  EXPECT_EQ(layout.indexAt(QPointF(10, 20), 15), -1) << "inset";
  EXPECT_EQ(layout.indexAt(QPointF(20, 18 + 132 + 5), 15), -1) << "between rows";
  EXPECT_EQ(layout.indexAt(layout.itemRect(14).center(), 15), 14);
  EXPECT_EQ(layout.indexAt(layout.itemRect(15).center(), 15), -1) << "beyond the list";
  EXPECT_EQ(layout.range(0, 100, 100), std::make_pair(0, 7));
  // Row one ends at 150 and row two starts at 164, so this band meets cards 7 to 13; the end index
  // is exclusive.
  EXPECT_EQ(layout.range(160, 170, 100), std::make_pair(7, 14)) << "second row only";
  EXPECT_EQ(layout.range(0, 10000, 20), std::make_pair(0, 20));
}

}  // namespace
