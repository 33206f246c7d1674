#include "DSFocusRing.h"

#include "DS.h"
#include "DSSurface.h"

#include <QBrush>

void DSFocusRing::paint(QPainter& painter, const QRectF& rect, qreal cornerRadius) {
  DSSurface::strokeInside(painter, rect, cornerRadius, DS::Color::accent.withOpacity(0.75).current(), 1.25);
}
