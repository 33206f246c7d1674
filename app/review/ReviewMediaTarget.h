#pragma once

#include <QSize>
#include <QSizeF>

#include <optional>

// How many pixels a review pane needs, and the size buckets frames are kept under.
namespace ReviewMediaTarget {
inline constexpr int kFastPreviewMaxPx = 640;
inline constexpr int kDeckMaxCeilingPx = 2048;

enum class ContentMode { fit, fill };

// The pixel size to ask for: the photo scaled to the pane at the display scale (never above
// its own size, at least 64 a side, at most `ceiling` on the long side); a square of 1.35
// times the pane when the photo's size is unknown.
QSize targetPixels(QSizeF paneSize, qreal displayScale, std::optional<qint64> photoWidth,
                   std::optional<qint64> photoHeight, ContentMode mode, qreal zoomMultiplier = 1,
                   int ceiling = kDeckMaxCeilingPx);
// 480, 1000, 1600 or 2400 by the longer side.
int localBucketSize(QSize pixels);
}  // namespace ReviewMediaTarget
