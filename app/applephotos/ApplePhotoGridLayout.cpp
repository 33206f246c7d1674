#include "ApplePhotoGridLayout.h"

#include <algorithm>
#include <cmath>

void ApplePhotoGridLayout::prepare(qreal viewportWidth, int itemCount) {
  itemCount_ = std::max(itemCount, 0);
  viewportWidth_ = viewportWidth;
  const qreal usable = std::max(viewportWidth - 2 * kHorizontalInset, 162.0);
  columnCount_ = std::max(1, static_cast<int>(std::floor((usable + kSpacing) / 178)));
  cardWidth_ = std::min(std::max(std::floor((usable - (columnCount_ - 1) * kSpacing) / columnCount_), 162.0), 206.0);
  horizontalStride_ = columnCount_ >= 2 ? (usable - cardWidth_) / (columnCount_ - 1) : cardWidth_;
}

QRectF ApplePhotoGridLayout::frame(int index) const {
  const int column = index % columnCount_;
  const int row = index / columnCount_;
  return {kHorizontalInset + horizontalStride_ * column, kTopInset + kRowPitch * row, cardWidth_, kCardHeight};
}

qreal ApplePhotoGridLayout::contentHeight() const {
  if (itemCount_ < 1) return 0;
  const int rows = (itemCount_ + columnCount_ - 1) / columnCount_;
  return kRowPitch * rows + kTopInset + kBottomInset - kSpacing;
}

std::pair<int, int> ApplePhotoGridLayout::itemsIn(qreal minY, qreal maxY) const {
  if (itemCount_ < 1 || maxY <= minY) return {0, 0};
  const int firstRow = std::max(0, static_cast<int>(std::floor((minY - kTopInset) / kRowPitch)));
  const int lastRow = std::max(0, static_cast<int>(std::ceil((maxY - kTopInset) / kRowPitch)));
  const int first = std::min(firstRow * columnCount_, itemCount_);
  const int last = std::min(lastRow * columnCount_, itemCount_);
  return {first, std::max(first, last)};
}

int ApplePhotoGridLayout::itemAt(QPointF point) const {
  const auto [first, last] = itemsIn(point.y() - 1, point.y() + 1);
  for (int i = first; i < last; ++i) {
    if (frame(i).contains(point)) return i;
  }
  return -1;
}

bool ApplePhotoGridLayout::shouldInvalidate(qreal newWidth) const { return std::abs(newWidth - viewportWidth_) >= 1; }
