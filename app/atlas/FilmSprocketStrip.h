#pragma once

#include <QRectF>

#include <vector>

class QPainter;

// The perforation of a film edge: 10 × 6.5 holes on a 20-point pitch, vertically centred,
// from 12 points in to at least 8 points before the right end.
class FilmSprocketStrip {
 public:
  static std::vector<QRectF> holes(const QSizeF& size);
  static void paint(QPainter& painter, const QRectF& frame);
};
