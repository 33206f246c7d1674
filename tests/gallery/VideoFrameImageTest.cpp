#include "gallery/VideoFrameImage.h"

#include <QVideoFrame>
#include <QVideoFrameFormat>

#include <gtest/gtest.h>

namespace {
using PF = QVideoFrameFormat::PixelFormat;

struct Yuv {
  int y, u, v;
};

// A 4:2:0 frame of one colour in its top half and another in its bottom half.
QVideoFrame frameOf(PF format, QSize size, Yuv top, Yuv bottom, QVideoFrameFormat::ColorSpace space,
                    QVideoFrameFormat::ColorRange range, QRect viewport = {}) {
  QVideoFrameFormat f(size, format);
  f.setColorSpace(space);
  f.setColorRange(range);
  if (viewport.isValid()) f.setViewport(viewport);
  QVideoFrame frame(f);
  EXPECT_TRUE(frame.map(QVideoFrame::WriteOnly));
  const bool semiPlanar = format == PF::Format_NV12 || format == PF::Format_NV21;
  for (int row = 0; row < size.height(); ++row) {
    const Yuv& c = row < size.height() / 2 ? top : bottom;
    memset(frame.bits(0) + row * frame.bytesPerLine(0), c.y, size_t(size.width()));
    if (row % 2) continue;
    const int crow = row / 2;
    if (semiPlanar) {
      uchar* line = frame.bits(1) + crow * frame.bytesPerLine(1);
      const bool uFirst = format == PF::Format_NV12;
      for (int x = 0; x < size.width() / 2; ++x) {
        line[2 * x] = uchar(uFirst ? c.u : c.v);
        line[2 * x + 1] = uchar(uFirst ? c.v : c.u);
      }
    } else {
      const bool uFirst = format == PF::Format_YUV420P;
      memset(frame.bits(1) + crow * frame.bytesPerLine(1), uFirst ? c.u : c.v, size_t(size.width() / 2));
      memset(frame.bits(2) + crow * frame.bytesPerLine(2), uFirst ? c.v : c.u, size_t(size.width() / 2));
    }
  }
  frame.unmap();
  return frame;
}

void expectNear(QRgb got, QRgb want, const std::string& what) {
  EXPECT_NEAR(qRed(got), qRed(want), 3) << what;
  EXPECT_NEAR(qGreen(got), qGreen(want), 3) << what;
  EXPECT_NEAR(qBlue(got), qBlue(want), 3) << what;
}
}  // namespace

// Each 4:2:0 layout reads its chroma from the right place, with the matrix and range the
// frame is labelled with.
TEST(VideoFrameImage, ColoursOfEachLayoutMatrixAndRange) {
  using CS = QVideoFrameFormat;
  struct Case {
    const char* name;
    PF format;
    QVideoFrameFormat::ColorSpace space;
    QVideoFrameFormat::ColorRange range;
    Yuv top, bottom;
    QRgb topRgb, bottomRgb;
  } cases[] = {
      {"I420, BT.709 video range: white over black", PF::Format_YUV420P, CS::ColorSpace_BT709, CS::ColorRange_Video,
       {235, 128, 128}, {16, 128, 128}, qRgb(255, 255, 255), qRgb(0, 0, 0)},
      {"YV12 (V before U), BT.709 video range: blue over red", PF::Format_YV12, CS::ColorSpace_BT709,
       CS::ColorRange_Video, {32, 240, 118}, {63, 102, 240}, qRgb(1, 0, 255), qRgb(255, 0, 0)},
      {"NV12, BT.601 full range: red over grey", PF::Format_NV12, CS::ColorSpace_BT601, CS::ColorRange_Full,
       {76, 85, 255}, {128, 128, 128}, qRgb(254, 0, 0), qRgb(128, 128, 128)},
      {"NV21 (V first), BT.601 full range: red over grey", PF::Format_NV21, CS::ColorSpace_BT601,
       CS::ColorRange_Full, {76, 85, 255}, {128, 128, 128}, qRgb(254, 0, 0), qRgb(128, 128, 128)},
  };
  for (const Case& c : cases) {
    const QImage image = VideoFrameImage::fromFrame(frameOf(c.format, {16, 8}, c.top, c.bottom, c.space, c.range));
    ASSERT_EQ(image.size(), QSize(16, 8)) << c.name;
    expectNear(image.pixel(5, 1), c.topRgb, std::string(c.name) + ", top");
    expectNear(image.pixel(5, 6), c.bottomRgb, std::string(c.name) + ", bottom");
    EXPECT_FALSE(VideoFrameImage::needsMainThread(frameOf(c.format, {4, 4}, c.top, c.top, c.space, c.range)));
  }
}

// Decoded no larger than shown, by whole steps; cropped to the viewport; turned upright.
TEST(VideoFrameImage, SizeViewportAndRotation) {
  const Yuv white{235, 128, 128}, black{16, 128, 128};
  const auto frame = [&](QSize size, QRect viewport = {}) {
    return frameOf(PF::Format_YUV420P, size, white, black, QVideoFrameFormat::ColorSpace_BT709,
                   QVideoFrameFormat::ColorRange_Video, viewport);
  };
  EXPECT_EQ(VideoFrameImage::fromFrame(frame({1920, 1080}), {900, 500}).size(), QSize(960, 540));
  EXPECT_EQ(VideoFrameImage::fromFrame(frame({1920, 1080}), {1100, 600}).size(), QSize(1920, 1080));
  EXPECT_EQ(VideoFrameImage::fromFrame(frame({1920, 1080})).size(), QSize(1920, 1080));
  EXPECT_EQ(VideoFrameImage::fromFrame(frame({64, 32}, QRect(0, 0, 48, 32))).size(), QSize(48, 32));

  // A portrait clip stored on its side: the top (white) half ends on the right.
  QVideoFrame turned = frame({64, 32});
  turned.setRotationAngle(QVideoFrame::Rotation90);
  const QImage upright = VideoFrameImage::fromFrame(turned, {32, 64});
  ASSERT_EQ(upright.size(), QSize(32, 64));
  expectNear(upright.pixel(28, 32), qRgb(255, 255, 255), "right");
  expectNear(upright.pixel(3, 32), qRgb(0, 0, 0), "left");

  EXPECT_TRUE(VideoFrameImage::fromFrame(QVideoFrame()).isNull());
  EXPECT_TRUE(VideoFrameImage::needsMainThread(QVideoFrame(QVideoFrameFormat({4, 4}, PF::Format_UYVY))));
}
