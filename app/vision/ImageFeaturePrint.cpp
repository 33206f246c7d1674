/*
 * Reduces a picture to 384 numbers and compares two pictures by the straight-line distance between
 * those vectors. The picture is shrunk to a small square, from which three blocks are measured:
 * 192 values of colour layout, 64 of colour histogram and 128 of edge direction. Each block is
 * normalised on its own and appended in that fixed order, which distanceTo relies on because it
 * pairs values by index.
 */
#include "ImageFeaturePrint.h"

#include "ImageMat.h"

#include <opencv2/imgproc.hpp>

#include <cmath>

namespace {

constexpr int kSide = 64;

// Scales a block to unit length, then by its weight; an all-zero block (no edges in a blank
// picture) stays zero.
void appendNormalised(std::vector<float>& out, std::vector<float> block, float weight) {
  // Summed in double to limit rounding; the 1e-9 test below keeps a blank block from being divided
  // by zero.
  double sum = 0;
  for (float v : block) sum += double(v) * v;
  const double norm = std::sqrt(sum);
  for (float v : block) out.push_back(norm > 1e-9 ? float(v / norm) * weight : 0.f);
}

}  // namespace

std::optional<ImageFeaturePrint> ImageFeaturePrint::of(const QImage& image) {
  const cv::Mat rgb = ImageMat::rgb(image);
  if (rgb.empty()) return std::nullopt;
  cv::Mat small;
  // INTER_AREA averages the source pixels when shrinking; the aspect ratio is not kept, so each
  // picture fills the same grid.
  cv::resize(rgb, small, cv::Size(kSide, kSide), 0, 0, cv::INTER_AREA);

  // Colour layout: the mean Lab colour of each of 8 × 8 cells, each channel centred.
  cv::Mat lab;
  cv::cvtColor(small, lab, cv::COLOR_RGB2Lab);
  cv::Mat layout;
  cv::resize(lab, layout, cv::Size(8, 8), 0, 0, cv::INTER_AREA);
  std::vector<float> colour;
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      const cv::Vec3b v = layout.at<cv::Vec3b>(y, x);
      // Lightness stays in 0 … 1, while a and b, stored around 128 in 8-bit Lab, are shifted so
      // that a neutral grey gives about 0.
      colour.push_back(v[0] / 255.f);
      colour.push_back((v[1] - 128) / 128.f);
      colour.push_back((v[2] - 128) / 128.f);
    }
  }

  // Colour histogram, 4 × 4 × 4 bins of RGB.
  std::vector<float> histogram(64, 0.f);
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      const cv::Vec3b p = small.at<cv::Vec3b>(y, x);
      // The top two bits of each channel pick the bin: (200, 100, 30) gives 3, 1, 0 and so bin 3 ×
      // 16 + 1 × 4 + 0 = 52.
      histogram[size_t((p[0] >> 6) * 16 + (p[1] >> 6) * 4 + (p[2] >> 6))] += 1.f;
    }
  }

  // Edge directions: 8 orientation bins weighted by gradient strength in each 16 × 16 cell.
  cv::Mat gray, gx, gy;
  cv::cvtColor(small, gray, cv::COLOR_RGB2GRAY);
  cv::Sobel(gray, gx, CV_32F, 1, 0);
  cv::Sobel(gray, gy, CV_32F, 0, 1);
  std::vector<float> edges(4 * 4 * 8, 0.f);
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      const float dx = gx.at<float>(y, x), dy = gy.at<float>(y, x);
      const float magnitude = std::hypot(dx, dy);
      if (magnitude < 8.f) continue;  // sensor noise is no edge
      double angle = std::atan2(dy, dx);
      // Opposite gradients are folded together, so dark-to-light and light-to-dark edges share a
      // bin. An angle of exactly π would give bin 8, hence the cap at 7.
      if (angle < 0) angle += M_PI;
      const int bin = std::min(7, int(angle / M_PI * 8));
      // Cells run row by row with 8 bins each: the pixel x = 20, y = 40 lies in cell 2 × 4 + 1 =
      // 9, whose bins start at 72.
      edges[size_t(((y / 16) * 4 + x / 16) * 8 + bin)] += magnitude;
    }
  }

  ImageFeaturePrint print;
  // Three blocks weighted by 1/√3 have squares adding up to 1, so a print without a blank block
  // has length 1 and the blocks count equally.
  const float weight = float(1 / std::sqrt(3.0));
  appendNormalised(print.values_, std::move(colour), weight);
  appendNormalised(print.values_, std::move(histogram), weight);
  appendNormalised(print.values_, std::move(edges), weight);
  return print;
}

float ImageFeaturePrint::distanceTo(const ImageFeaturePrint& other) const {
  double sum = 0;
  for (size_t i = 0; i < values_.size() && i < other.values_.size(); ++i) {
    const double d = double(values_[i]) - other.values_[i];
    sum += d * d;
  }
  return float(std::sqrt(sum));
}

std::optional<float> ImageFeaturePrint::distance(const QImage& a, const QImage& b) {
  const auto printA = of(a);
  const auto printB = of(b);
  if (!printA || !printB) return std::nullopt;
  return printA->distanceTo(*printB);
}
