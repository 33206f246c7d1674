/*
 * Scores a grey picture's focus and light without keeping state between calls. Sharpness reads the
 * pixels itself, while exposure works only from the tones measured beforehand. An empty picture
 * gives sharpness 0 and the default tones, which exposure scores at about 0.92.
 */
#include "scene/FrameQuality.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

namespace orvane {

namespace {

constexpr int kTiles = 4;
constexpr std::size_t kSharpestTiles = 3;
// The grey a well exposed frame's median sits near.
constexpr double kMiddleGrey = 118.0;

}  // namespace

double FrameQuality::sharpness(const cv::Mat& gray) {
  if (gray.empty()) return 0;
  cv::Mat lap;
  // Signed 16-bit output keeps the negative responses that 8 bits would cut to zero.
  cv::Laplacian(gray, lap, CV_16S, 3);
  std::vector<double> tiles;
  for (int ty = 0; ty < kTiles; ++ty) {
    for (int tx = 0; tx < kTiles; ++tx) {
      // Integer division can leave a few pixels in no tile: a width of 323 gives 80-pixel tiles
      // starting at 0, 80, 161 and 242.
      const cv::Rect r(tx * gray.cols / kTiles, ty * gray.rows / kTiles, gray.cols / kTiles, gray.rows / kTiles);
      if (r.width < 4 || r.height < 4) continue;
      cv::Scalar mean, dev;
      cv::meanStdDev(lap(r), mean, dev);
      tiles.push_back(dev[0] * dev[0]);
    }
  }
  // With a side under 16 pixels every tile is skipped, so the whole picture is measured as one.
  if (tiles.empty()) {
    cv::Scalar mean, dev;
    cv::meanStdDev(lap, mean, dev);
    return dev[0] * dev[0];
  }
  std::sort(tiles.rbegin(), tiles.rend());
  const std::size_t top = std::min(kSharpestTiles, tiles.size());
  double sum = 0;
  for (std::size_t i = 0; i < top; ++i) sum += tiles[i];
  return sum / static_cast<double>(top);
}

FrameTones FrameQuality::tones(const cv::Mat& gray) {
  FrameTones t;
  if (gray.empty()) return t;
  int channels[] = {0};
  int bins[] = {256};
  float range[] = {0, 256};
  const float* ranges[] = {range};
  cv::Mat hist;
  cv::calcHist(&gray, 1, channels, cv::Mat(), hist, 1, bins, ranges);
  const double total = static_cast<double>(gray.total());
  double low = 0, high = 0, running = 0;
  int median = -1;
  for (int i = 0; i < 256; ++i) {
    const double n = hist.at<float>(i);
    if (i <= 5) low += n;
    if (i >= 250) high += n;
    running += n;
    // The first level at which the running count reaches half the pixels.
    if (median < 0 && running >= total / 2) median = i;
  }
  t.median = std::max(median, 0) / 255.0;
  t.lowClip = low / total;
  t.highClip = high / total;
  return t;
}

double FrameQuality::exposure(const FrameTones& t) {
  const double midTones = 1.0 - std::min(1.0, std::abs(t.median * 255.0 - kMiddleGrey) / kMiddleGrey);
  // Clipping up to 0.5% at the top and 1% at the bottom costs nothing. A median of 59 gives
  // mid-tones 0.5; with 10.5% clipped highlights the score is 0.5 - 3 × 0.1 = 0.2.
  return std::clamp(midTones - 3.0 * std::max(0.0, t.highClip - 0.005) - 2.0 * std::max(0.0, t.lowClip - 0.01), 0.0, 1.0);
}

}  // namespace orvane
