#pragma once

#include <QImage>

#include <opencv2/core.hpp>

// Copies between QImage and OpenCV matrices, so filters work on one pixel order: RGB or RGBA
// bytes (OpenCV's own BGR order is not used here; the filters are order-blind).
namespace ImageMat {

// 8-bit, 3 channels R,G,B (alpha dropped, composited on nothing).
cv::Mat rgb(const QImage& image);
// 8-bit, 4 channels R,G,B,A, not premultiplied.
cv::Mat rgba(const QImage& image);
// 8-bit, 1 channel.
cv::Mat gray(const QImage& image);

QImage fromRgb(const cv::Mat& rgb);
QImage fromRgba(const cv::Mat& rgba);
QImage fromGray(const cv::Mat& gray);

}  // namespace ImageMat
