#include "gallery/PhotoRGBHistogramView.h"
#include "gallery/RGBHistogramData.h"

#include "EventLoop.h"

#include <numeric>

#include <gtest/gtest.h>

namespace {

QImage filled(const QColor& color, QImage::Format format = QImage::Format_RGB32, QSize size = {300, 200}) {
  QImage image(size, format);
  image.fill(color);
  return image;
}

TEST(RGBHistogramTest, BinsScaleAndEdges) {
  EXPECT_TRUE(RGBHistogramData::computeNow(QImage()).isEmpty());
  EXPECT_TRUE(await(RGBHistogramData::compute(QImage())).isEmpty());

  // Mid grey: bin 32 everywhere; all but three scale counts are 0, so the scale is 1.
  const auto counts = RGBHistogramData::counts(filled(QColor(128, 128, 128)));
  for (const auto& channel : counts) {
    EXPECT_EQ(std::accumulate(channel.begin(), channel.end(), 0), 96 * 96);
    EXPECT_EQ(channel[32], 96 * 96);
  }
  const RGBHistogramData grey = await(RGBHistogramData::compute(filled(QColor(128, 128, 128))));
  for (const QList<qreal>* list : {&grey.red, &grey.green, &grey.blue, &grey.luma}) {
    ASSERT_EQ(list->size(), 64);
    for (int i = 0; i < 64; ++i) EXPECT_DOUBLE_EQ((*list)[i], i == 32 ? 1.0 : 0.0) << i;
  }
  // Black and fully transparent both land in bin 0, which takes no part in the scale.
  for (const QImage& image : {filled(Qt::black), filled(Qt::transparent, QImage::Format_ARGB32)}) {
    const RGBHistogramData dark = RGBHistogramData::computeNow(image);
    EXPECT_DOUBLE_EQ(dark.red[0], 1.0);
    EXPECT_DOUBLE_EQ(dark.luma[0], 1.0);
    EXPECT_DOUBLE_EQ(dark.blue[1], 0.0);
  }
}

TEST(RGBHistogramTest, CurvesStandAboveTheBottom) {
  const QList<QPointF> points = PhotoRGBHistogramView::curvePoints({0.0, 0.5, 1.0}, 200, 68);
  ASSERT_EQ(points.size(), 3);
  EXPECT_EQ(points[0], QPointF(0, 67));  // a zero bin 1 above the bottom
  EXPECT_EQ(points[1], QPointF(100, 68 - 31));
  EXPECT_EQ(points[2], QPointF(200, 6));
  EXPECT_EQ(PhotoRGBHistogramView::curvePoints({1.0}, 200, 68).front(), QPointF(0, 6));
}

}  // namespace
