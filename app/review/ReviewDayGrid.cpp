/*
 * Picks one day's stacks out of a pool and works out the sizes of the grid's tiles and of the hero
 * card. The functions keep no state between calls; dayItems() leans on ReviewDate for both the day
 * test and the sort moment.
 */
#include "ReviewDayGrid.h"

#include "ReviewDate.h"

#include <algorithm>

namespace ReviewDayGrid {

std::vector<GalleryStack> dayItems(const std::vector<GalleryStack>& pool, const QString& dayKey,
                                   ReviewCategory filter) {
  // Keeps the parsed moment beside its stack, so sorting does not parse the text again at every
  // comparison.
  std::vector<std::pair<QDateTime, GalleryStack>> day;
  for (const GalleryStack& stack : pool) {
    if (stack.displayPhoto.filePath.isEmpty() || ReviewDate::dayKey(stack) != dayKey) continue;
    if (filter != ReviewCategory::all && !ReviewCategories::matches(filter, stack)) continue;
    day.emplace_back(ReviewDate::captureDate(stack).value_or(QDateTime()), stack);
  }
  std::stable_sort(day.begin(), day.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<GalleryStack> items;
  items.reserve(day.size());
  for (auto& entry : day) items.push_back(std::move(entry.second));
  return items;
}

qreal tileWidth(qreal gridWidth) {
  // A grid 408 wide gives (408 - 48 - 12) / 3 = 116; the floor of 80 takes over below 300.
  return std::max((gridWidth - 2 * kSidePadding - (kColumns - 1) * kSpacing) / kColumns, 80.0);
}

qreal tileHeight(const GalleryStack& stack, qreal width) {
  const std::optional<int> w = stack.displayPhoto.width;
  const std::optional<int> h = stack.displayPhoto.height;
  qreal height = width;
  if (w && h && *w >= 1 && *h >= 1) {
    // At width 240 a 4000 x 3000 photo becomes 180 high; a 5:1 panorama is held at 1.92 and
    // becomes 125.
    const qreal ratio = std::clamp(static_cast<qreal>(*w) / *h, 0.52, 1.92);
    height = width / ratio;
  }
  return std::clamp(height, 86.0, 260.0);
}

QRectF heroRect(const QRectF& stage) {
  const qreal w = std::clamp(stage.width() * 0.34, 300.0, 380.0);
  const qreal h = w * 1.3;
  if (stage.isEmpty()) return {300, 220, w, h};
  return {stage.center().x() - w / 2, stage.center().y() - h / 2, w, h};
}

qreal heroCornerRadius(qreal width) { return std::min(std::max(width * 0.045, 9.0), 18.0); }

}  // namespace ReviewDayGrid
