#include "ReviewBackdropBlur.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>

namespace ReviewBackdropBlur {

QSize reducedSize(QSize source) {
  const double w0 = std::max(source.width(), 1);
  const double h0 = std::max(source.height(), 1);
  const double longSide = std::max(w0, h0);
  return {std::max(static_cast<int>(std::lround(kLongSide / longSide * w0)), 16),
          std::max(static_cast<int>(std::lround(kLongSide / longSide * h0)), 16)};
}

QImage makePreblurredBackdrop(const QImage& image) {
  if (image.isNull()) return {};
  const QImage small = image.scaled(reducedSize(image.size()), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                           .convertToFormat(QImage::Format_RGBA8888_Premultiplied);
  if (small.isNull()) return {};
  QImage blurred(small.size(), small.format());
  try {
    const cv::Mat in(small.height(), small.width(), CV_8UC4, const_cast<uchar*>(small.constBits()),
                     static_cast<size_t>(small.bytesPerLine()));
    cv::Mat out(blurred.height(), blurred.width(), CV_8UC4, blurred.bits(), static_cast<size_t>(blurred.bytesPerLine()));
    cv::GaussianBlur(in, out, cv::Size(), kSigma, kSigma, cv::BORDER_REPLICATE);
  } catch (const cv::Exception&) {
    return small;
  }
  return blurred;
}

}  // namespace ReviewBackdropBlur
