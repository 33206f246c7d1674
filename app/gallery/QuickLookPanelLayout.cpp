/*
 * Sizes a panel by fitting the photo to the full width first, then to the height if that comes out
 * too tall.
 */
#include "QuickLookPanelLayout.h"

#include <algorithm>

qreal QuickLookPanelLayout::aspect(std::optional<qint64> width, std::optional<qint64> height) {
  if (!width || !height || *width < 1 || *height < 1) return 4.0 / 3.0;
  return std::clamp(qreal(*width) / qreal(*height), 0.3, 3.2);
}

QSizeF QuickLookPanelLayout::panelSize(const QSizeF& window, std::optional<qint64> width,
                                       std::optional<qint64> height) {
  const qreal maxW = std::min(window.width() * 0.94, 1220.0);
  const qreal maxH = std::min(window.height() * 0.94, 900.0);
  const qreal r = aspect(width, height);
  const qreal imageH = maxW / r;
  const qreal availableH = std::max(maxH - kToolbarHeight, 160.0);
  qreal panelW = maxW;
  qreal contentH = imageH;
  // For a 1200 × 800 window and a 3:2 photo, the width limit 1128 gives height 752, above the
  // available 706, so the panel becomes 1059 × 752.
  if (availableH < imageH) {
    panelW = availableH * r;
    contentH = availableH;
  }
  // The minimums yield to a window smaller than them.
  return {std::min(std::max(panelW, 280.0), maxW), std::min(std::max(contentH + kToolbarHeight, 180.0), maxH)};
}
