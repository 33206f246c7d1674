/*
 * Paints one fixed blade shape nine times, placing each copy by rotation and offset alone.
 */
#include "MechanicalApertureIris.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

void MechanicalApertureIris::paint(QPainter& p, const QPointF& centre, double openness) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF blade(-74, -42, 148, 84);
  QLinearGradient fill(blade.topLeft(), blade.bottomRight());
  fill.setColorAt(0, QColor::fromRgbF(0.16f, 0.16f, 0.19f, 0.92f));
  fill.setColorAt(1, QColor::fromRgbF(0.08f, 0.08f, 0.10f, 0.96f));
  QPainterPath shape;
  shape.addRoundedRect(blade, 6, 6);
  QPainterPath inner;
  // Inset by half the 0.7 pen, so the stroke stays inside the blade's edge.
  inner.addRoundedRect(blade.adjusted(0.35, 0.35, -0.35, -0.35), 5.65, 5.65);
  for (int i = 0; i < 9; ++i) {
    p.save();
    p.translate(centre);
    // Nine steps of 40 degrees close the ring; openness 0 gives 28 degrees of twist and an offset
    // of 24, openness 1 gives 0 and 112.
    p.rotate(i * 40 + (1 - openness) * 28);
    p.translate(34, -(88 * openness + 24));
    p.fillPath(shape, fill);
    p.strokePath(inner, QPen(QColor::fromRgbF(1, 1, 1, 0.16f), 0.7));
    p.restore();
  }
  p.restore();
}
