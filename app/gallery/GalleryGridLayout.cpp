#include "GalleryGridLayout.h"

#include <algorithm>
#include <cmath>

int GalleryGridLayout::columnsFor(int requested) { return std::clamp(requested, 4, 10); }

qreal GalleryGridLayout::spacingFor(int requested) {
  const int columns = columnsFor(requested);
  if (columns <= 5) return 16;
  if (columns <= 8) return 12;
  return 9;
}

bool GalleryGridLayout::update(qreal width, int requestedColumns) {
  width_ = width;
  spacing_ = spacingFor(requestedColumns);
  lineSpacing_ = spacing_ + 2;
  const qreal available = width - 2 * kInsetSide;
  if (available <= 100) return false;
  const int columns = columnsFor(requestedColumns);
  const qreal side = std::floor((available - spacing_ * (columns - 1)) / columns);
  if (side <= 0 || std::abs(side - side_) <= 1) return false;
  side_ = side;
  return true;
}

int GalleryGridLayout::itemsPerRow() const {
  const qreal available = width_ - 2 * kInsetSide;
  return std::max(1, int(std::floor((available + spacing_) / (side_ + spacing_))));
}

// Rows are justified like a flow layout: the first item at the left inset, the last at the
// right one, the rest of the width shared between the gaps.
qreal GalleryGridLayout::columnPitch() const {
  const int n = itemsPerRow();
  if (n < 2) return side_ + spacing_;
  const qreal available = width_ - 2 * kInsetSide;
  return side_ + std::max(spacing_, (available - n * side_) / (n - 1));
}

QRectF GalleryGridLayout::itemRect(int index) const {
  const int n = itemsPerRow();
  const int row = index / n;
  const int column = index % n;
  return QRectF(kInsetSide + column * columnPitch(), kInsetTop + row * (side_ + lineSpacing_), side_, side_);
}

qreal GalleryGridLayout::contentHeight(int count) const {
  if (count <= 0) return kInsetTop + kInsetBottom;
  const int rows = (count + itemsPerRow() - 1) / itemsPerRow();
  return kInsetTop + rows * side_ + (rows - 1) * lineSpacing_ + kInsetBottom;
}

int GalleryGridLayout::indexAt(QPointF point, int count) const {
  const qreal rowPitch = side_ + lineSpacing_;
  const qreal y = point.y() - kInsetTop;
  const qreal x = point.x() - kInsetSide;
  if (y < 0 || x < 0) return -1;
  const int row = int(y / rowPitch);
  const int column = int(x / columnPitch());
  if (column >= itemsPerRow() || y - row * rowPitch >= side_ || x - column * columnPitch() >= side_) return -1;
  const int index = row * itemsPerRow() + column;
  return index < count ? index : -1;
}

std::pair<int, int> GalleryGridLayout::range(qreal top, qreal bottom, int count) const {
  const qreal rowPitch = side_ + lineSpacing_;
  const int n = itemsPerRow();
  const int firstRow = std::max(0, int(std::floor((top - kInsetTop - side_) / rowPitch)) + 1);
  const int lastRow = int(std::floor((bottom - kInsetTop) / rowPitch));
  if (lastRow < firstRow || count <= 0) return {0, 0};
  const int first = std::min(count, firstRow * n);
  const int last = std::min(count, (lastRow + 1) * n);
  return {first, last};
}
