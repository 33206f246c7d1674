/*
 * Works out how many pixels of a photo a pane needs, then maps the longer side to a bucket that
 * nearby sizes share.
 */
#include "ReviewMediaTarget.h"

#include <algorithm>
#include <cmath>

namespace ReviewMediaTarget {

QSize targetPixels(QSizeF paneSize, qreal displayScale, std::optional<qint64> photoWidth,
                   std::optional<qint64> photoHeight, ContentMode mode, qreal zoomMultiplier, int ceiling) {
  const qreal s = std::clamp<qreal>(displayScale, 1, 3);
  const qreal z = std::clamp<qreal>(zoomMultiplier, 1, 2);
  const qreal needW = std::max<qreal>(paneSize.width() * s * z, 120);
  const qreal needH = std::max<qreal>(paneSize.height() * s * z, 120);
  // A 400x300 pane at scale 2 needs 800x600, which gives a 1080 square here.
  if (!photoWidth || !photoHeight || *photoWidth < 1 || *photoHeight < 1) {
    const int side = static_cast<int>(std::ceil(std::min<qreal>(std::max(needW, needH) * 1.35, ceiling)));
    return {side, side};
  }
  const qreal pw = static_cast<qreal>(*photoWidth);
  const qreal ph = static_cast<qreal>(*photoHeight);
  // For a 6000x4000 photo and a need of 800x600, fill takes 0.15 and gives 900x600, while fit
  // takes 0.133 and gives 800x534.
  const qreal ratio = mode == ContentMode::fill ? std::max(needW / pw, needH / ph) : std::min(needW / pw, needH / ph);
  qreal w = ratio < 1 ? pw * ratio : pw;
  qreal h = ratio < 1 ? ph * ratio : ph;
  if (w < 64) {
    w = 64;
    h = std::max<qreal>(h, 64);
  } else if (h < 64) {
    h = 64;
  }
  const qreal longSide = std::max(w, h);
  if (longSide > ceiling) {
    w = w * ceiling / longSide;
    h = h * ceiling / longSide;
  }
  // Float noise such as 988.0000001 must not round up to the next pixel.
  const auto up = [](qreal v) { return static_cast<int>(std::ceil(v - 1e-6)); };
  return {up(w), up(h)};
}

// Each limit sits a little above its bucket, so a longer side of 1050 still uses 1000 and 1051
// moves up to 1600.
int localBucketSize(QSize pixels) {
  const int n = std::max(pixels.width(), pixels.height());
  if (n <= 520) return 480;
  if (n <= 1050) return 1000;
  if (n <= 1680) return 1600;
  return 2400;
}

}  // namespace ReviewMediaTarget
