#include "DSStaticGrainOverlay.h"

#include <QPainter>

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
  QPainter p(this);
  p.setOpacity(opacity_);
  p.setCompositionMode(QPainter::CompositionMode_Overlay);
  static const QPixmap tile = QPixmap::fromImage(grainImage());
  p.drawTiledPixmap(rect(), tile);
}
