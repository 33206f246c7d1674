/*
 * Turns a picture's alpha into a blurred black image of the same pixel size, going through an
 * OpenCV mask; a null picture gives a null image.
 */
#include "SoftShapeShadow.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>

namespace SoftShapeShadow {

QImage of(const QImage& picture, qreal radius, qreal opacity) {
  if (picture.isNull()) return {};
  const qreal dpr = picture.devicePixelRatio();
  const QImage alpha = picture.convertToFormat(QImage::Format_Alpha8);
  // The matrix borrows the pixels of `alpha` without copying, so `alpha` must outlive the blur.
  // The stride is passed because QImage pads its rows.
  cv::Mat mask(alpha.height(), alpha.width(), CV_8UC1, const_cast<uchar*>(alpha.constBits()),
               size_t(alpha.bytesPerLine()));
  cv::Mat blurred;
  const double sigma = std::max(0.1, radius / 2 * dpr);
  cv::GaussianBlur(mask, blurred, cv::Size(0, 0), sigma, sigma, cv::BORDER_CONSTANT);
  QImage shadow(alpha.size(), QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < blurred.rows; ++y) {
    auto* line = reinterpret_cast<QRgb*>(shadow.scanLine(y));
    const uchar* a = blurred.ptr<uchar>(y);
    // Black needs no premultiplying, so only alpha is written, rounded to nearest; opacity must
    // stay within 0 to 1.
    for (int x = 0; x < blurred.cols; ++x) line[x] = qRgba(0, 0, 0, int(a[x] * opacity + 0.5));
  }
  shadow.setDevicePixelRatio(dpr);
  return shadow;
}

}  // namespace SoftShapeShadow
