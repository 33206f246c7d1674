/*
 * Shrinks a photo to 6 × 6 pixels, averages three overlapping blocks and bends each average into a
 * saturation and brightness range that suits a backdrop.
 */
#include "ReviewAmbientPalette.h"

#include <QPainter>

#include <algorithm>

ReviewAmbientPalette ReviewAmbientPalette::defaultDark() {
  return {QColor::fromRgbF(0.28f, 0.145f, 0.068f), QColor::fromRgbF(0.16f, 0.095f, 0.175f),
          QColor::fromRgbF(0.08f, 0.11f, 0.18f)};
}

ReviewAmbientPalette ReviewAmbientPalette::defaultLight() {
  return {QColor::fromRgbF(0.985f, 0.875f, 0.775f), QColor::fromRgbF(0.935f, 0.915f, 0.975f),
          QColor::fromRgbF(0.915f, 0.95f, 0.965f)};
}

ReviewAmbientPalette ReviewAmbientPalette::extract(const QImage& image, bool isLight) {
  if (image.isNull()) return isLight ? defaultLight() : defaultDark();
  QImage small(6, 6, QImage::Format_RGBA8888_Premultiplied);
  // A new QImage holds undefined pixels, and drawImage blends over them.
  small.fill(Qt::transparent);
  {
    QPainter painter(&small);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(0, 0, 6, 6), image);
  }
  // Row 0 is the image's top edge.
  const auto region = [&](int from, int to, qreal k) {
    qreal r = 0, g = 0, b = 0;
    int n = 0;
    for (int y = from; y <= to; ++y) {
      const uchar* line = small.constScanLine(y);
      for (int x = from; x <= to; ++x) {
        r += line[x * 4] / 255.0;
        g += line[x * 4 + 1] / 255.0;
        b += line[x * 4 + 2] / 255.0;
        ++n;
      }
    }
    const QColor average = QColor::fromRgbF(static_cast<float>(r / n), static_cast<float>(g / n), static_cast<float>(b / n));
    // Grey has hue -1 in Qt; it becomes 0, so with the minimum saturation below a grey photo gets
    // a faint red.
    const qreal h = std::max<qreal>(average.hsvHueF(), 0);
    const qreal s = average.hsvSaturationF();
    const qreal v = average.valueF();
    qreal s2 = 0;
    qreal v2 = 0;
    // Light: saturation 0.6 with k 1.15 gives 0.38, held to 0.32, and value 0.895. Dark: value 0.8
    // gives 0.472, held to 0.36.
    if (isLight) {
      s2 = std::clamp(s * 0.55 * k, 0.10, 0.32);
      v2 = std::clamp(0.94 - 0.14 * s2, 0.89, 0.975);
    } else {
      s2 = std::clamp(s * 1.22 * k, 0.24, 0.76);
      v2 = std::clamp(v * 0.44 + 0.12, 0.14, 0.36);
    }
    return QColor::fromHsvF(static_cast<float>(h), static_cast<float>(s2), static_cast<float>(v2));
  };
  // The centre averages 16 pixels, each corner 9.
  return {region(1, 4, 1.15), region(0, 2, 1.0), region(3, 5, 0.95)};
}
