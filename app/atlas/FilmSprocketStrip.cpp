/*
 * Works out hole rectangles from the strip's size alone, then fills them as one translucent path
 * moved to the frame's origin.
 */
#include "FilmSprocketStrip.h"

#include <QPainter>
#include <QPainterPath>

std::vector<QRectF> FilmSprocketStrip::holes(const QSizeF& size) {
  std::vector<QRectF> result;
  const qreal w = size.width();
  if (w - 8 <= 22) return result;
  // At width 60 the holes start at 12 and 32; 52 fails, as 62 is past 52.
  for (qreal x = 12; x + 10 < w - 8; x += 20) result.emplace_back(x, (size.height() - 6.5) / 2, 10, 6.5);
  return result;
}

void FilmSprocketStrip::paint(QPainter& p, const QRectF& frame) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  for (const QRectF& hole : holes(frame.size())) path.addRoundedRect(hole.translated(frame.topLeft()), 1.8, 1.8);
  p.fillPath(path, QColor::fromRgbF(1, 1, 1, 0.16f));
  p.restore();
}
