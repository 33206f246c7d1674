/*
 * Makes four display-ready histograms from a picture in two steps: counts draws it into a small
 * sRGB square and tallies its pixels, then computeNow takes one scale from the colour tallies and
 * divides all four channels by it. compute runs the same work on a Qt pool thread and resumes its
 * caller with the result. The methods share no state, so calls may overlap.
 */
#include "RGBHistogramData.h"

#include <QColorSpace>
#include <QPainter>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <vector>

std::array<std::array<int, RGBHistogramData::kBins>, 4> RGBHistogramData::counts(const QImage& image) {
  std::array<std::array<int, kBins>, 4> bins{};
  // Transparent pixels stay zero, so they count as black.
  QImage small(kSide, kSide, QImage::Format_RGBA8888_Premultiplied);
  small.fill(Qt::transparent);
  small.setColorSpace(QColorSpace::SRgb);
  {
    QImage source = image;
    if (source.colorSpace().isValid() && source.colorSpace() != QColorSpace::SRgb) {
      // Converting the small copy is cheap; a 2400-pixel image would not be.
      source = source.scaled(kSide, kSide, Qt::IgnoreAspectRatio, Qt::FastTransformation);
      source.convertToColorSpace(QColorSpace::SRgb);
    }
    // The block ends this painter before the loop below reads the pixels.
    QPainter painter(&small);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(QRect(0, 0, kSide, kSide), source);
  }
  for (int y = 0; y < kSide; ++y) {
    const uchar* row = small.constScanLine(y);
    for (int x = 0; x < kSide; ++x) {
      const int r = row[x * 4], g = row[x * 4 + 1], b = row[x * 4 + 2];
      ++bins[0][r / 4];
      ++bins[1][g / 4];
      ++bins[2][b / 4];
      // The weights add up to 1000, so dividing by 4000 gives luma the same bins as the colours:
      // white is 255000 / 4000 = 63.
      ++bins[3][(299 * r + 587 * g + 114 * b) / 4000];
    }
  }
  return bins;
}

RGBHistogramData RGBHistogramData::computeNow(const QImage& image) {
  if (image.isNull()) return empty();
  const auto bins = counts(image);
  // The end bins (clipped blacks and whites) would flatten every other bin.
  std::vector<int> middle;
  middle.reserve(3 * (kBins - 2));
  for (int channel = 0; channel < 3; ++channel) middle.insert(middle.end(), bins[channel].begin() + 1, bins[channel].end() - 1);
  std::sort(middle.begin(), middle.end());
  // Of 186 sorted counts this takes index 177. A picture of one flat colour has a zero there, and
  // the floor of 1 avoids dividing by it.
  const int scale = std::max(1, middle[static_cast<size_t>((middle.size() - 1) * 0.96)]);
  RGBHistogramData data;
  QList<qreal>* lists[] = {&data.red, &data.green, &data.blue, &data.luma};
  for (int channel = 0; channel < 4; ++channel) {
    lists[channel]->reserve(kBins);
    for (int count : bins[channel]) lists[channel]->append(std::min(1.0, qreal(count) / scale));
  }
  return data;
}

QCoro::Task<RGBHistogramData> RGBHistogramData::compute(QImage image) {
  if (image.isNull()) co_return empty();
  // Named: GCC 12 mishandles temporaries in co_await expressions.
  QFuture<RGBHistogramData> computing = QtConcurrent::run([image = std::move(image)] { return computeNow(image); });
  RGBHistogramData data = co_await computing;
  co_return data;
}
