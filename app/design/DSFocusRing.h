#pragma once

#include <QRectF>

class QPainter;

// The keyboard focus ring of a control that takes focus: the accent, drawn inside the
// control's outline.
class DSFocusRing {
 public:
  static void paint(QPainter& painter, const QRectF& rect, qreal cornerRadius);
};
