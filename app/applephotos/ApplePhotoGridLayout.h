#pragma once

#include <QRectF>

#include <utility>

// Where the Photos-gap grid puts its cards: columns of 162 to 206 points justified across the
// width (22 points each side), 220-point cards on a 236-point row pitch. Pure arithmetic, so
// a frame or the items of a rectangle cost the same for 5 items or 50,000.
class ApplePhotoGridLayout {
 public:
  static constexpr qreal kHorizontalInset = 22;
  static constexpr qreal kTopInset = 10;
  static constexpr qreal kBottomInset = 26;
  static constexpr qreal kSpacing = 16;
  static constexpr qreal kCardHeight = 220;
  static constexpr qreal kRowPitch = kCardHeight + kSpacing;

  // Prepares for a viewport width and item count.
  void prepare(qreal viewportWidth, int itemCount);

  int columnCount() const { return columnCount_; }
  qreal cardWidth() const { return cardWidth_; }
  qreal horizontalStride() const { return horizontalStride_; }
  qreal viewportWidth() const { return viewportWidth_; }
  int itemCount() const { return itemCount_; }

  QRectF frame(int index) const;
  qreal contentHeight() const;
  // Items [first, last) whose rows meet the band from minY to maxY.
  std::pair<int, int> itemsIn(qreal minY, qreal maxY) const;
  // The item whose card holds the point, or -1.
  int itemAt(QPointF point) const;
  // A width change of under a point keeps the layout.
  bool shouldInvalidate(qreal newWidth) const;

 private:
  int columnCount_ = 1;
  qreal cardWidth_ = 184;
  qreal horizontalStride_ = 200;
  qreal viewportWidth_ = 0;
  int itemCount_ = 0;
};
