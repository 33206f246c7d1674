#pragma once

#include <QPointF>
#include <QRectF>

#include <utility>

// Where the grid puts its square items: the requested column count picks the columns and the
// spacing, the width gives the item side, and every item sits in a row of its own in one
// section with fixed insets. Items keep their side until the width leaves room for one.
class GalleryGridLayout {
 public:
  static constexpr qreal kInsetTop = 18;
  static constexpr qreal kInsetSide = 18;
  static constexpr qreal kInsetBottom = 26;
  static constexpr qreal kInitialSide = 160;
  static constexpr qreal kInitialSpacing = 12;
  static constexpr qreal kInitialLineSpacing = 16;

  // Columns used for a requested count: 4 to 10.
  static int columnsFor(int requested);
  // Space between items in a row; rows are two points further apart.
  static qreal spacingFor(int requested);

  // Applies the column rule to a view width; true when the item side changed.
  bool update(qreal width, int requestedColumns);

  qreal itemSide() const { return side_; }
  qreal spacing() const { return spacing_; }
  qreal lineSpacing() const { return lineSpacing_; }
  qreal width() const { return width_; }
  // Items that fit in a row at the current side and width (at least 1).
  int itemsPerRow() const;

  QRectF itemRect(int index) const;
  qreal contentHeight(int count) const;
  // The item under a point, or -1.
  int indexAt(QPointF point, int count) const;
  // First and one-past-last item touching the band [top, bottom).
  std::pair<int, int> range(qreal top, qreal bottom, int count) const;

 private:
  qreal columnPitch() const;

  qreal width_ = 0;
  qreal side_ = kInitialSide;
  qreal spacing_ = kInitialSpacing;
  qreal lineSpacing_ = kInitialLineSpacing;
};
