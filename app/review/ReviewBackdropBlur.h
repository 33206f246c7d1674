#pragma once

#include <QImage>

// The backdrop's blurred copy of a photo: reduced to 112 pixels on its long side (no side
// below 16), then blurred with its edge pixels repeated outwards so the borders neither darken
// nor fade. Any thread.
namespace ReviewBackdropBlur {
constexpr int kLongSide = 112;
constexpr double kSigma = 11;
// The reduced size of an image of that size.
QSize reducedSize(QSize source);
// The blurred image; the reduced unblurred one when the blur fails; null for a null image.
QImage makePreblurredBackdrop(const QImage& image);
}  // namespace ReviewBackdropBlur
