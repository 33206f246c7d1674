/*
 * Turns an image into a small sample, then counts its pixels once into luma bins and near-white
 * and near-black totals. The bins are scaled to the tallest one, while the two totals become
 * percentages of the sample's area. The text form only formats those results.
 */
#include "BurstPreviewExposureAnalyzer.h"

#include <algorithm>
#include <array>
#include <cmath>

QString BurstPreviewExposureStats::clippingText() const {
  return QStringLiteral("高光近白约 %1% · 暗部近黑约 %2%（采样 %3×%4 预览图；不触发任何自动淘汰）")
      .arg(highlightClipPercent, 0, 'f', 1)
      .arg(shadowClipPercent, 0, 'f', 1)
      .arg(samplePixelWidth)
      .arg(samplePixelHeight);
}

QSize BurstPreviewExposureAnalyzer::sampleSize(QSize imageSize) {
  const double w = std::max(1, imageSize.width());
  const double h = std::max(1, imageSize.height());
  // The cap of 1 keeps small images at their own size. 6000×4000 gives 240 / 6000 = 0.04, so
  // 240×160.
  const double scale = std::min(kSampleEdge / std::max(w, h), 1.0);
  // lround rounds half away from zero.
  return {std::max(1, int(std::lround(scale * w))), std::max(1, int(std::lround(scale * h)))};
}

BurstPreviewExposureStats BurstPreviewExposureAnalyzer::analyze(const QImage& image) {
  const QSize sample = sampleSize(image.size());
  BurstPreviewExposureStats stats;
  stats.samplePixelWidth = sample.width();
  stats.samplePixelHeight = sample.height();
  stats.lumaBins = QList<double>(kBins, 0);

  // Bytes R, G, B, A per pixel; an image with nothing to draw leaves the zero-filled buffer.
  QImage pixels(sample, QImage::Format_RGBA8888_Premultiplied);
  pixels.fill(Qt::transparent);
  if (!image.isNull()) {
    // A large frame is thinned out quickly first; the last step averages.
    QImage source = image;
    // For a 240×160 sample, a 6000×4000 frame first drops to 960×640, so smooth scaling has far
    // fewer pixels to read.
    if (source.width() > sample.width() * 4 || source.height() > sample.height() * 4) {
      source = source.scaled(sample * 4, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    }
    pixels = source.scaled(sample, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                 .convertToFormat(QImage::Format_RGBA8888_Premultiplied);
  }

  std::array<qint64, kBins> counts{};
  qint64 highlights = 0;
  qint64 shadows = 0;
  for (int y = 0; y < pixels.height(); ++y) {
    const uchar* row = pixels.constScanLine(y);
    for (int x = 0; x < pixels.width(); ++x) {
      const int r = row[4 * x], g = row[4 * x + 1], b = row[4 * x + 2];
      // The weights add up to 1000, so c is the luma times 1000 and stays an integer. Grey 128
      // gives 128000 / 4000 = bin 32, and white, 255000, takes the last bin.
      const int c = 299 * r + 587 * g + 114 * b;
      ++counts[c < 252000 ? c / 4000 : kBins - 1];
      if (r >= 250 && g >= 250 && b >= 250) {
        ++highlights;
      } else if (r <= 5 && g <= 5 && b <= 5) {
        ++shadows;
      }
    }
  }
  // At least 1, so the division below is always defined.
  const double tallest = double(std::max<qint64>(1, *std::max_element(counts.begin(), counts.end())));
  for (int i = 0; i < kBins; ++i) stats.lumaBins[i] = double(counts[i]) / tallest;
  const double total = double(std::max<qint64>(1, qint64(sample.width()) * sample.height()));
  stats.highlightClipPercent = double(highlights) / total * 100;
  stats.shadowClipPercent = double(shadows) / total * 100;
  return stats;
}
