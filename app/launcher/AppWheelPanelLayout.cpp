#include "AppWheelPanelLayout.h"

#include <algorithm>

AppWheelPanelLayout::Geometry AppWheelPanelLayout::layout(qreal width, int apps, bool growsUp) {
  const int n = tileCount(apps);
  // Six tiles take the smaller sizes so that the row fits the card.
  const bool compact = n == kMaxTiles;
  const qreal side = compact ? 38 : 46;
  const qreal gap = compact ? 8 : 12;
  const qreal plusSide = compact ? 36 : 40;
  const qreal plusGap = n == 0 ? 0 : (compact ? 10 : 14);
  const qreal row = plusSide + n * side + std::max(n - 1, 0) * gap + plusGap;
  const qreal x0 = (width - row) / 2;
  const qreal top = growsUp ? kDrawerHeight : 0;

  Geometry g;
  for (int i = 0; i < n; ++i) g.tiles.emplace_back(x0 + i * (side + gap), top + 9, side, side);
  const qreal plusX = x0 + n * (side + gap) + (n > 0 ? 2 : 0);
  g.plus = QRectF(plusX, top + 9 + (compact ? 1 : 3), plusSide, plusSide);
  g.fileName = QRectF(16, top + 63, width - 32, 16);
  g.drawer = QRectF(0, growsUp ? 0 : kCollapsedHeight, width, kDrawerHeight);
  g.divider = QRectF(16, growsUp ? kDrawerHeight : kCollapsedHeight, width - 32, 1);
  return g;
}

QRectF AppWheelPanelLayout::cardFrame(qreal width, bool expanded, bool growsUp) {
  const qreal h = expanded ? kExpandedHeight : kCollapsedHeight;
  return {0, growsUp ? kExpandedHeight - h : 0, width, h};
}

QRectF AppWheelPanelLayout::hitFrame(qreal width, bool expanded, bool growsUp) {
  if (expanded) return {0, 0, width, kExpandedHeight};
  return {0, growsUp ? kDrawerHeight : 0, width, kCollapsedHeight};
}
