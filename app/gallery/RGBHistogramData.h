#pragma once

#include <QImage>

#include <array>
#include <QList>

#include <qcoro/qcorotask.h>

// The exposure histogram of a picture: 64 bins each of red, green, blue and luma, from the
// picture drawn into 96 × 96 sRGB pixels, divided by the 96th percentile of the colour bins
// 1 to 62 and capped at 1. The empty value (four empty lists) means nothing to draw.
struct RGBHistogramData {
  static constexpr int kBins = 64;
  static constexpr int kSide = 96;

  QList<qreal> red;
  QList<qreal> green;
  QList<qreal> blue;
  QList<qreal> luma;

  static RGBHistogramData empty() { return {}; }
  bool isEmpty() const { return red.isEmpty(); }
  bool operator==(const RGBHistogramData&) const = default;

  // The counts of the 96 × 96 drawing, before scaling: red, green, blue, luma.
  static std::array<std::array<int, kBins>, 4> counts(const QImage& image);
  // On the calling thread.
  static RGBHistogramData computeNow(const QImage& image);
  // On a worker thread; a null image gives the empty value.
  static QCoro::Task<RGBHistogramData> compute(QImage image);
};
