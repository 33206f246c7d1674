/*
 * Turns a card's distance from the front, the swipe state and the stage size into a pose, and the
 * deck index into a range of positions. Nothing is kept between calls, so a caller can compare
 * poses to see whether a card has to move.
 */
#include "ReviewCardLayout.h"

#include <algorithm>
#include <cmath>

namespace ReviewCardLayout {

QSizeF cardSize(QSizeF stage) {
  const qreal width = std::clamp(stage.width() * 0.34, 300.0, 380.0);
  return {width, width * 1.3};
}

qreal swipeProgress(qreal verticalAccumulator) { return std::clamp(verticalAccumulator / 26.0, -1.0, 1.0); }

ReviewCardPose pose(int delta, Leaving leaving, qreal progress, qreal cardDrag, QSizeF card, qreal stageHeight) {
  ReviewCardPose p;
  const int d = std::abs(delta);
  // Tested first: a leaving card also has a negative delta and would otherwise be hidden with the
  // passed ones.
  if (delta < 0 && leaving == Leaving::up) {
    p.scale = card.height() < 1 ? 30 : std::max(30 / card.height(), 0.02);
    p.y = stageHeight <= 1 ? -0.78 * card.height() : -(stageHeight * 0.5 - 22);
    p.z = 59;
    return p;
  }
  if (delta < 0 && leaving == Leaving::down) {
    p.scale = 0.9;
    p.rotation = 12;
    p.y = 0.94 * card.height();
    p.z = 59;
    return p;
  }
  if (delta == 0) {
    p.scale = 1 - 0.012 * std::abs(progress);
    p.rotation = -2.4 * progress - 2.4;
    p.rotation3d = -1.5;
    p.x = cardDrag;
    p.y = -12 * progress;
    p.z = 20;
    return p;
  }
  p.scale = std::max(1 - 0.07 * d, 0.72);
  p.z = 20 - d;
  if (delta > 0) {
    p.rotation = 4.8 * d;
    p.rotation3d = 1.2 * d;
    p.x = 42.0 * d;
    p.y = -26.0 * d;
    // 0.70 and 0.58 for the next two cards, 0 for the third.
    p.opacity = d < 3 ? std::max(0.82 - 0.12 * d, 0.36) : 0;
  } else {
    p.rotation = -15;
    p.rotation3d = 6;
    p.x = -0.92 * card.width();
    p.y = -6;
    p.opacity = 0;
  }
  return p;
}

Window window(const std::vector<GalleryStack>& items, int index, const std::optional<QString>& leavingId) {
  if (items.empty()) return {};
  const int count = static_cast<int>(items.size());
  const int f = std::clamp(index, 0, count - 1);
  int first = std::max(f - 1, 0);
  // At index 5 of 10 the range is 4 to 8, or 3 to 8 while the stack at 3 is leaving.
  if (leavingId && f >= 2 && items[static_cast<size_t>(f - 2)].stackId == *leavingId) first = f - 2;
  const int last = std::min(f + 3, count - 1);
  if (last < first) return {};
  return {first, last};
}

}  // namespace ReviewCardLayout
