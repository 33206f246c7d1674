#pragma once

#include "bursts/BurstPreviewExposureStats.h"

#include <QImage>

// The exposure aid's analysis: the image scaled to at most 240 pixels on its longer side,
// 64 bins of 4 luma levels each, and the near-white and near-black shares. Pure; any thread.
class BurstPreviewExposureAnalyzer {
 public:
  static constexpr int kBins = 64;
  static constexpr int kSampleEdge = 240;

  static BurstPreviewExposureStats analyze(const QImage& image);
  // The sample size for an image of that size: never enlarged, each side at least 1.
  static QSize sampleSize(QSize imageSize);
};
