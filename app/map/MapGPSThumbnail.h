#pragma once

#include <QImage>
#include <QRectF>

class QPainter;

// How the studio draws a photo's thumbnail in a frame (cards, tiles, map cards, the
// crosshair): the picture filling the rounded frame, or while there is none the beige
// placeholder with the "photo" symbol.
class MapGPSThumbnail {
 public:
  static void paint(QPainter& painter, const QRectF& frame, const QImage& image, qreal radius);
};
