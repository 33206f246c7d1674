/*
 * Shrinks a photo before blurring it, so that the blur works on a small image whatever the photo's
 * size.
 */
#include "ReviewBackdropBlur.h"

#include "design/DSImageBlur.h"

#include <cmath>

namespace ReviewBackdropBlur {

QSize reducedSize(QSize source) {
  const double w0 = std::max(source.width(), 1);
  const double h0 = std::max(source.height(), 1);
  const double longSide = std::max(w0, h0);
  // 4000 × 3000 becomes 112 × 84; 8000 × 500 would become 112 × 7, so its height is raised to 16.
  return {std::max(static_cast<int>(std::lround(kLongSide / longSide * w0)), 16),
          std::max(static_cast<int>(std::lround(kLongSide / longSide * h0)), 16)};
}

QImage makePreblurredBackdrop(const QImage& image) {
  if (image.isNull()) return {};
  const QImage small = image.scaled(reducedSize(image.size()), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  if (small.isNull()) return {};
  const QImage blurred = DSImageBlur::gaussian(small, kSigma);
  return blurred.isNull() ? small : blurred;
}

}  // namespace ReviewBackdropBlur
