/*
 * Traces an arc on the largest circle centred in a rectangle and widens it for hit testing.
 */
#include "OpticalArcShape.h"

#include <QPainterPathStroker>

#include <algorithm>

QPainterPath OpticalArcShape::path(const QRectF& rect, double startDeg, double endDeg) {
  const qreal radius = std::min(rect.width(), rect.height()) / 2;
  const QRectF circle(rect.center() - QPointF(radius, radius), QSizeF(2 * radius, 2 * radius));
  QPainterPath path;
  // Qt counts angles counter-clockwise; ours run clockwise on screen.
  path.arcMoveTo(circle, -startDeg);
  // From 30 to 90 this starts at -30 and sweeps -60, clockwise on screen.
  path.arcTo(circle, -startDeg, -(endDeg - startDeg));
  return path;
}

QPainterPath OpticalArcShape::hitPath(const QRectF& rect, double startDeg, double endDeg, qreal thickness) {
  QPainterPathStroker stroker;
  stroker.setWidth(thickness);
  stroker.setCapStyle(Qt::RoundCap);
  stroker.setJoinStyle(Qt::MiterJoin);
  stroker.setMiterLimit(10);
  // Round caps extend the hit area half the thickness past both ends.
  return stroker.createStroke(path(rect, startDeg, endDeg));
}
