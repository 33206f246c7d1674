#pragma once

#include <QPointF>

class QPainter;

// Nine overlapping dark blades around a point that open as `openness` grows from 0 to 1:
// each blade moves out and untwists. Blade sizes are fixed, whatever the frame; the caller
// clips to its disc.
class MechanicalApertureIris {
 public:
  static void paint(QPainter& painter, const QPointF& centre, double openness);
};
