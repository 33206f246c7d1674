#pragma once

#include "ReviewCategory.h"

#include "gallery/GalleryStack.h"

#include <QRectF>
#include <QString>

#include <optional>
#include <vector>

// One opened day grid: every photo of the pool taken on the front card's day, earliest first.
struct ReviewDayContext {
  quint64 id = 0;
  QString dayKey;          // "yyyy-MM-dd"
  QString title;           // "yyyy/MM/dd"
  std::vector<GalleryStack> items;
  QString currentStackId;  // the photo the grid was opened for
};

// The day grid's rules and geometry, apart from any widget.
namespace ReviewDayGrid {
inline const QString kNoDateNotice = QStringLiteral("这张照片没有可用的拍摄日期");
constexpr int kColumns = 3;
constexpr qreal kSpacing = 6;
constexpr qreal kSidePadding = 24;

// The stacks of the pool (in its order, narrowed by the category) taken on the day, sorted by
// capture moment with ties in pool order.
std::vector<GalleryStack> dayItems(const std::vector<GalleryStack>& pool, const QString& dayKey,
                                   ReviewCategory filter);
// Three columns with 24 points of padding each side and two gaps of 6, at least 80 wide.
qreal tileWidth(qreal gridWidth);
// The photo's aspect within 0.52 … 1.92 (square when unknown), the height within 86 … 260.
qreal tileHeight(const GalleryStack& stack, qreal tileWidth);
// The front card's rectangle on a stage: 34 % of its width within 300 … 380, 1.3 times as
// high, centred; at (300, 220) before the stage is measured.
QRectF heroRect(const QRectF& stage);
// The corner radius of the hero card at a width.
qreal heroCornerRadius(qreal width);
}  // namespace ReviewDayGrid
