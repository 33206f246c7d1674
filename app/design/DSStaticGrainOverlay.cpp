#include "DSStaticGrainOverlay.h"

#include <QPainter>

#include <algorithm>

DSStaticGrainOverlay::DSStaticGrainOverlay(qreal opacity, QWidget* parent) : QWidget(parent), opacity_(opacity) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_TranslucentBackground);
  setFocusPolicy(Qt::NoFocus);
}

QImage DSStaticGrainOverlay::generateGrain() {
  QImage image(kSide, kSide, QImage::Format_RGBA8888_Premultiplied);
  quint64 state = 0x9E3779B97F4A7C15ULL;
  for (int y = 0; y < kSide; ++y) {
    uchar* px = image.scanLine(y);
    for (int x = 0; x < kSide; ++x, px += 4) {
      state = state * 6364136223846793005ULL + 1442695040888963407ULL;  // wraps modulo 2^64
      const uchar v = uchar(state >> 56);
      px[0] = px[1] = px[2] = v;
      px[3] = 255;
    }
  }
  return image;
}

const QImage& DSStaticGrainOverlay::grainImage() {
  static const QImage image = generateGrain();
  return image;
}

void DSStaticGrainOverlay::paintEvent(QPaintEvent*) {
  if (opacity_ <= 0) return;
  // Overlay at opacity a equals overlay, at full strength, of the grain pulled towards
  // middle grey by a: both give d + a(2s - 1)·min-side of d. Blending without an opacity
  // takes the fast path, which matters as the grain redraws with every backdrop frame.
  if (tile_.isNull() || tileOpacity_ != opacity_) {
    QImage flat = grainImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < flat.height(); ++y) {
      auto* px = reinterpret_cast<QRgb*>(flat.scanLine(y));
      for (int x = 0; x < flat.width(); ++x) {
        const int v = qRound(127.5 + (qRed(px[x]) - 127.5) * std::min(opacity_, 1.0));
        px[x] = qRgb(v, v, v);
      }
    }
    tile_ = QPixmap::fromImage(flat);
    tileOpacity_ = opacity_;
  }
  QPainter p(this);
  p.setCompositionMode(QPainter::CompositionMode_Overlay);
  p.drawTiledPixmap(rect(), tile_);
}
