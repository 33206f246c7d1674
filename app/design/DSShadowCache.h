#pragma once

#include <QColor>
#include <QPointF>
#include <QRectF>

class QPainter;

// Soft shadows of rounded shapes, blurred once per size, radius and colour and then reused,
// so a screen full of cards costs a few image copies per repaint.
class DSShadowCache {
 public:
  // Draws the shadow of the rounded rectangle `shape` (cornerRadius; half the shorter side
  // for a capsule or circle) with a blur of `blurRadius`, moved by `offset`.
  static void paint(QPainter& painter, const QRectF& shape, qreal cornerRadius, qreal blurRadius, QPointF offset,
                    const QColor& color);
  // How far a shadow reaches beyond its shape on each side.
  static qreal extent(qreal blurRadius);
  static int cachedCount();
};
