/*
 * Moves pixels between the two image types through a pair of helpers, copyOf and imageOf, which
 * the public functions call with matching format and type pairs. Both directions copy the pixels,
 * so neither result depends on the lifetime of its source.
 */
#include "ImageMat.h"

namespace {

cv::Mat copyOf(const QImage& image, QImage::Format format, int type) {
  if (image.isNull()) return {};
  const QImage converted = image.convertToFormat(format);
  // The view only borrows the pixels of the local converted image, so it must be cloned before
  // returning. The stride is passed because QImage pads its rows: 5 RGB pixels fill 15 of 16
  // bytes.
  cv::Mat view(converted.height(), converted.width(), type, const_cast<uchar*>(converted.constBits()),
               static_cast<size_t>(converted.bytesPerLine()));
  return view.clone();
}

QImage imageOf(const cv::Mat& mat, int type, QImage::Format format) {
  // A matrix of another type gives a null image instead of being converted.
  if (mat.empty() || mat.type() != type) return {};
  QImage image(mat.cols, mat.rows, format);
  for (int y = 0; y < mat.rows; ++y) {
    // Copied row by row, as the two row strides may differ.
    std::memcpy(image.scanLine(y), mat.ptr(y), static_cast<size_t>(mat.cols) * mat.elemSize());
  }
  return image;
}

}  // namespace

namespace ImageMat {

cv::Mat rgb(const QImage& image) { return copyOf(image, QImage::Format_RGB888, CV_8UC3); }
cv::Mat rgba(const QImage& image) { return copyOf(image, QImage::Format_RGBA8888, CV_8UC4); }
cv::Mat gray(const QImage& image) { return copyOf(image, QImage::Format_Grayscale8, CV_8UC1); }

QImage fromRgb(const cv::Mat& mat) { return imageOf(mat, CV_8UC3, QImage::Format_RGB888); }
QImage fromRgba(const cv::Mat& mat) { return imageOf(mat, CV_8UC4, QImage::Format_RGBA8888); }
QImage fromGray(const cv::Mat& mat) { return imageOf(mat, CV_8UC1, QImage::Format_Grayscale8); }

}  // namespace ImageMat
