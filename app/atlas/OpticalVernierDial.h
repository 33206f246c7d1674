#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

// The vernier ring behind the yearbook's arcs, drawn by the stage and the poster: an outer
// ring, 72 ticks every 5° (accent majors every 45°), a dashed inner ring and four f-stops.
class OpticalVernierDial {
 public:
  // Radius of the outer ring in a frame of that size.
  static qreal radius(const QSizeF& size) { return 0.49 * std::min(size.width(), size.height()); }
  static void paint(QPainter& painter, const QRectF& frame, bool isDark, const QColor& accent);
};
