#include "DSShadowCache.h"

#include <QCache>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

namespace {

// Posters are also drawn by workers while the screen paints.
std::mutex cacheMutex;
QCache<QString, QImage>& cache() {
  static QCache<QString, QImage> images(24 * 1024 * 1024);  // bytes
  return images;
}

// One pass of a running-sum box blur over the rows (horizontal) or columns of an 8-bit image.
// On the raw bits: a scanLine() per sample costs a detach check each, which made a large
// shadow (quick look's panel) take a good part of a frame.
void boxBlur(QImage& img, int radius, bool horizontal) {
  if (radius < 1) return;
  const int w = img.width(), h = img.height();
  const int lines = horizontal ? h : w, len = horizontal ? w : h;
  uchar* bits = img.bits();
  const qsizetype stride = img.bytesPerLine();
  const qsizetype along = horizontal ? 1 : stride;   // from one sample of a line to the next
  const qsizetype across = horizontal ? stride : 1;  // from one line to the next
  std::vector<int> src(len);
  const int window = 2 * radius + 1;
  for (int line = 0; line < lines; ++line) {
    uchar* at = bits + line * across;
    for (int i = 0; i < len; ++i) src[i] = at[i * along];
    int sum = 0;
    for (int i = -radius; i <= radius; ++i) sum += (i >= 0 && i < len) ? src[i] : 0;
    for (int i = 0; i < len; ++i) {
      at[i * along] = uchar(sum / window);
      const int add = i + radius + 1, drop = i - radius;
      if (add < len) sum += src[add];
      if (drop >= 0) sum -= src[drop];
    }
  }
}

QImage blurredMask(QSizeF size, qreal cornerRadius, qreal sigma, int pad, qreal dpr) {
  const QSize px(int(std::ceil((size.width() + 2 * pad) * dpr)), int(std::ceil((size.height() + 2 * pad) * dpr)));
  QImage mask(px, QImage::Format_Alpha8);
  mask.fill(0);
  {
    QPainter p(&mask);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(dpr, dpr);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    p.drawRoundedRect(QRectF(QPointF(pad, pad), size), cornerRadius, cornerRadius);
  }
  // Three box passes approximate a Gaussian of this sigma.
  const int box = std::max(0, int(std::lround((std::sqrt(4.0 * sigma * dpr * sigma * dpr + 1.0) - 1.0) / 2.0)));
  for (int i = 0; i < 3; ++i) {
    boxBlur(mask, box, true);
    boxBlur(mask, box, false);
  }
  return mask;
}

}  // namespace

qreal DSShadowCache::extent(qreal blurRadius) { return std::ceil(blurRadius * 1.5) + 1; }

int DSShadowCache::cachedCount() {
  std::lock_guard lock(cacheMutex);
  return int(cache().count());
}

void DSShadowCache::paint(QPainter& painter, const QRectF& shape, qreal cornerRadius, qreal blurRadius, QPointF offset,
                          const QColor& color) {
  if (shape.isEmpty() || color.alpha() == 0) return;
  const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
  const int pad = int(extent(blurRadius));
  const QString key = QStringLiteral("%1x%2r%3b%4c%5d%6")
                          .arg(shape.width(), 0, 'f', 2)
                          .arg(shape.height(), 0, 'f', 2)
                          .arg(cornerRadius, 0, 'f', 2)
                          .arg(blurRadius, 0, 'f', 2)
                          .arg(color.rgba(), 0, 16)
                          .arg(dpr, 0, 'f', 2);
  QImage image;
  {
    std::lock_guard lock(cacheMutex);
    if (const QImage* cached = cache().object(key)) image = *cached;
  }
  if (image.isNull()) {
    const QImage mask = blurredMask(shape.size(), cornerRadius, blurRadius / 2.0, pad, dpr);
    image = QImage(mask.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(color);
    {
      QPainter p(&image);
      p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
      p.drawImage(0, 0, mask);
    }
    image.setDevicePixelRatio(dpr);
    std::lock_guard lock(cacheMutex);
    cache().insert(key, new QImage(image), int(std::min<qsizetype>(image.sizeInBytes(), 24 * 1024 * 1024)));
  }
  painter.drawImage(shape.topLeft() + offset - QPointF(pad, pad), image);
}
