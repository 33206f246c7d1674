#pragma once

#include <QPainterPath>
#include <QRectF>

// An arc of the dial in a square: centred in the rectangle, radius half its shorter side,
// from startDeg to endDeg clockwise on screen (degrees from 3 o'clock). The hit band is the
// outline of that arc stroked `thickness` wide with round ends, so the pointer hits a band
// along the arc rather than its bounding square.
class OpticalArcShape {
 public:
  static QPainterPath path(const QRectF& rect, double startDeg, double endDeg);
  static QPainterPath hitPath(const QRectF& rect, double startDeg, double endDeg, qreal thickness);
};
