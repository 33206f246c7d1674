/*
 * Turns a video frame into an upright picture, no larger than the bound calls for where it can.
 * The common 4:2:0 layouts are converted here: the frame is mapped, sampled at a whole step,
 * changed from YCbCr to RGB in integer arithmetic, unmapped, then mirrored and rotated. Other
 * pixel formats go to Qt's own conversion, and needsMainThread tells the caller which of the two a
 * frame will take.
 */
#include "VideoFrameImage.h"

#include <QTransform>
#include <QVideoFrame>
#include <QVideoFrameFormat>

#include <algorithm>
#include <optional>

namespace {
// 16.16 fixed-point factors of one YCbCr matrix and range.
struct Matrix {
  int y, rv, gu, gv, bu;
  // Taken off each luma sample before scaling: 16 in video range, 0 in full range.
  int yOffset;
};

Matrix matrixFor(const QVideoFrameFormat& format) {
  QVideoFrameFormat::ColorSpace space = format.colorSpace();
  // Unlabelled: standard definition is BT.601, anything larger BT.709.
  if (space == QVideoFrameFormat::ColorSpace_Undefined || space == QVideoFrameFormat::ColorSpace_AdobeRgb)
    space = format.frameHeight() > 576 ? QVideoFrameFormat::ColorSpace_BT709 : QVideoFrameFormat::ColorSpace_BT601;
  // A frame that does not state its range is treated as video range.
  const bool full = format.colorRange() == QVideoFrameFormat::ColorRange_Full;
  struct Coefficients {
    double rv, gu, gv, bu;
  };
  Coefficients c{};
  switch (space) {
    case QVideoFrameFormat::ColorSpace_BT601: c = {1.402, 0.344136, 0.714136, 1.772}; break;
    case QVideoFrameFormat::ColorSpace_BT2020: c = {1.4746, 0.164553, 0.571353, 1.8814}; break;
    default: c = {1.5748, 0.187324, 0.468124, 1.8556}; break;
  }
  // Video range: luma over 16–235, chroma over 16–240.
  const double ys = full ? 1.0 : 255.0 / 219.0;
  const double cs = full ? 1.0 : 255.0 / 224.0;
  const auto fixed = [](double v) { return int(v * 65536.0 + 0.5); };
  return {fixed(ys), fixed(c.rv * cs), fixed(c.gu * cs), fixed(c.gv * cs), fixed(c.bu * cs), full ? 0 : 16};
}

// Drops the 16 fraction bits, then clamps, because some YCbCr triples lie outside RGB and would
// wrap round in a byte.
inline uchar clamp8(int v) { return uchar(std::clamp(v >> 16, 0, 255)); }

// Where each 4:2:0 format keeps its chroma: plane, first byte and step between samples.
struct ChromaLayout {
  int uPlane, vPlane;
  int uOffset, vOffset;
  int step;
};

std::optional<ChromaLayout> chromaLayout(QVideoFrameFormat::PixelFormat format) {
  switch (format) {
    case QVideoFrameFormat::Format_YUV420P: return ChromaLayout{1, 2, 0, 0, 1};
    case QVideoFrameFormat::Format_YV12: return ChromaLayout{2, 1, 0, 0, 1};
    // Both chroma kinds alternate in plane 1, U first, so each is read at every second byte.
    case QVideoFrameFormat::Format_NV12: return ChromaLayout{1, 1, 0, 1, 2};
    case QVideoFrameFormat::Format_NV21: return ChromaLayout{1, 1, 1, 0, 2};
    default: return std::nullopt;
  }
}

QImage upright(QImage image, const QVideoFrame& frame) {
  if (image.isNull()) return image;
  // Mirroring comes before the rotation; the other order would give a different picture for a
  // quarter turn.
  if (frame.mirrored()) image = image.mirrored(true, false);
  if (const int angle = int(frame.rotationAngle()); angle != 0)
    image = image.transformed(QTransform().rotate(angle), Qt::FastTransformation);
  return image;
}
}  // namespace

bool VideoFrameImage::needsMainThread(const QVideoFrame& frame) { return !chromaLayout(frame.pixelFormat()); }

QImage VideoFrameImage::fromFrame(const QVideoFrame& source, const QSize& bound) {
  if (!source.isValid()) return {};
  const std::optional<ChromaLayout> layout = chromaLayout(source.pixelFormat());
  // The bound is not applied on this path.
  if (!layout) return source.toImage();

  // Mapping needs a non-const frame; the copy refers to the same video data.
  QVideoFrame frame(source);
  if (!frame.map(QVideoFrame::ReadOnly)) return {};
  const QVideoFrameFormat format = frame.surfaceFormat();
  QRect area = format.viewport();
  if (!area.isValid()) area = QRect(QPoint(0, 0), frame.size());
  area &= QRect(QPoint(0, 0), frame.size());
  area.setLeft(area.left() & ~1);  // chroma pairs start on even luma positions
  area.setTop(area.top() & ~1);

  // A whole subsampling step that still covers the bound (turned as the frame is shown).
  QSize target = bound;
  const int angle = int(frame.rotationAngle());
  // The bound describes the frame as shown, the area as stored, so a quarter turn swaps the
  // bound's sides.
  if (angle == 90 || angle == 270) target.transpose();
  int step = 1;
  // An empty bound keeps the full size. For 3840 × 2160 and a bound of 1200 × 800 the step is
  // min(3, 2) = 2, giving 1920 × 1080, which still covers the bound.
  if (!target.isEmpty())
    step = std::max(1, std::min(area.width() / std::max(1, target.width()), area.height() / std::max(1, target.height())));
  const int outW = area.width() / step;
  const int outH = area.height() / step;
  if (outW <= 0 || outH <= 0) {
    frame.unmap();
    return {};
  }

  QImage image(outW, outH, QImage::Format_RGB32);
  const Matrix m = matrixFor(format);
  // These pointers hold only until unmap, so all sampling happens before it.
  const uchar* yPlane = frame.bits(0);
  const uchar* uPlane = frame.bits(layout->uPlane) + layout->uOffset;
  const uchar* vPlane = frame.bits(layout->vPlane) + layout->vOffset;
  const int yStride = frame.bytesPerLine(0);
  const int uStride = frame.bytesPerLine(layout->uPlane);
  const int vStride = frame.bytesPerLine(layout->vPlane);
  for (int row = 0; row < outH; ++row) {
    const int sy = area.top() + row * step;
    const uchar* yRow = yPlane + qsizetype(sy) * yStride;
    // One chroma row serves two luma rows, and one chroma sample two columns: luma (5, 7) uses
    // chroma (2, 3).
    const uchar* uRow = uPlane + qsizetype(sy / 2) * uStride;
    const uchar* vRow = vPlane + qsizetype(sy / 2) * vStride;
    auto* out = reinterpret_cast<QRgb*>(image.scanLine(row));
    for (int col = 0; col < outW; ++col) {
      const int sx = area.left() + col * step;
      const int y = (int(yRow[sx]) - m.yOffset) * m.y;
      const int c = (sx / 2) * layout->step;
      const int u = int(uRow[c]) - 128;
      const int v = int(vRow[c]) - 128;
      out[col] = qRgb(clamp8(y + m.rv * v), clamp8(y - m.gu * u - m.gv * v), clamp8(y + m.bu * u));
    }
  }
  frame.unmap();
  // Works after unmap because the picture has its own pixels and just the frame's mirroring and
  // angle are read.
  return upright(std::move(image), frame);
}
