/*
 * Writes test JPEGs whose stored pixels are turned or mirrored to match an EXIF orientation tag,
 * and measures how far two images differ. The pattern is computed in upright coordinates, encoded
 * by Qt in memory, and given its orientation segment before the bytes go to disk.
 */
#include "CullPhotoFiles.h"

#include <QBuffer>
#include <QFile>

#include <cstdlib>

namespace cullfiles {

bool writePatternJpeg(const QString& path, QSize upright, int orientation) {
  const bool swapped = orientation >= 5;
  const int w = swapped ? upright.height() : upright.width();
  const int h = swapped ? upright.width() : upright.height();
  QImage stored(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y) {
    auto* line = reinterpret_cast<QRgb*>(stored.scanLine(y));
    for (int x = 0; x < w; ++x) {
      // Where the viewer shows stored pixel (x, y).
      const QPoint shown[8] = {{x, y}, {w - 1 - x, y}, {w - 1 - x, h - 1 - y}, {x, h - 1 - y},
                               {y, x}, {h - 1 - y, x}, {h - 1 - y, w - 1 - x}, {y, w - 1 - x}};
      // Orientation must be 1 to 8, since it indexes this table. With 6 and an upright 3 by 2
      // image, w is 2 and h is 3, so stored (0, 0) takes the colour of upright (2, 0).
      const QPoint at = shown[orientation - 1];
      line[x] = qRgb((at.x() * 37 + at.y() * 11) % 256, (at.x() * 13) % 256, (at.y() * 29) % 256);
    }
  }
  QByteArray jpeg;
  QBuffer buffer(&jpeg);
  buffer.open(QIODevice::WriteOnly);
  if (!stored.save(&buffer, "JPEG", 95)) return false;
  if (orientation != 1) {
    // APP1 "Exif" with one big-endian IFD entry: Orientation (0x0112), SHORT, 1 value.
    const char exif[] = {'\xFF', '\xE1', 0, 34, 'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1,
                         0x01, 0x12, 0, 3, 0, 0, 0, 1, 0, char(orientation), 0, 0, 0, 0, 0, 0};
    // The segment goes right after the two-byte SOI marker. Its length field is 34 because the 36
    // bytes less the marker are counted.
    jpeg.insert(2, QByteArray(exif, sizeof exif));
  }
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(jpeg) == jpeg.size();
}

double meanDifference(const QImage& a, const QImage& b) {
  // Two null images also have equal sizes; returning here keeps the final division off zero
  // pixels.
  if (a.size() != b.size() || a.isNull()) return 255;
  const QImage x = a.convertToFormat(QImage::Format_RGB32);
  const QImage y = b.convertToFormat(QImage::Format_RGB32);
  double sum = 0;
  for (int row = 0; row < x.height(); ++row) {
    const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
    const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
    for (int col = 0; col < x.width(); ++col) {
      sum += std::abs(qRed(p[col]) - qRed(q[col])) + std::abs(qGreen(p[col]) - qGreen(q[col])) +
             std::abs(qBlue(p[col]) - qBlue(q[col]));
    }
  }
  return sum / (3.0 * x.width() * x.height());
}

}  // namespace cullfiles
