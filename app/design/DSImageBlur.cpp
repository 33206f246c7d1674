/*
 * Blurs through OpenCV on a premultiplied copy, so the colour hidden in transparent pixels does
 * not bleed into their neighbours.
 */
#include "DSImageBlur.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace DSImageBlur {

QImage gaussian(const QImage& image, double sigma) {
  if (image.isNull()) return {};
  const QImage source = image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
  QImage blurred(source.size(), source.format());
  blurred.setDevicePixelRatio(image.devicePixelRatio());
  try {
    // Both matrices borrow the images' own memory, with the line length as step because rows may
    // be padded; the blur is written straight into the result.
    const cv::Mat in(source.height(), source.width(), CV_8UC4, const_cast<uchar*>(source.constBits()),
                     static_cast<size_t>(source.bytesPerLine()));
    cv::Mat out(blurred.height(), blurred.width(), CV_8UC4, blurred.bits(), static_cast<size_t>(blurred.bytesPerLine()));
    cv::GaussianBlur(in, out, cv::Size(), sigma, sigma, cv::BORDER_REPLICATE);
  } catch (const cv::Exception&) {
    return {};
  }
  return blurred;
}

}  // namespace DSImageBlur
