#pragma once

#include <QImage>

// A Gaussian blur whose edge pixels repeat outwards, so the borders neither darken nor fade.
// Any thread.
namespace DSImageBlur {
// The blurred image in premultiplied RGBA, or a null image when it cannot be made.
QImage gaussian(const QImage& image, double sigma);
}  // namespace DSImageBlur
