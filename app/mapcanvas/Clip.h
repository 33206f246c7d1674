#pragma once

#include <QPolygonF>
#include <QRectF>

#include <vector>

namespace mapcanvas {

// Clipping of lines and areas to a rectangle in double precision, before they reach the painter:
// the raster engine works in fixed point and misdraws coordinates far outside the device, which a
// line across a map zoomed in to a street always has.
namespace Clip {

// One connected piece of a clipped line and the length of the line before its first point, so
// dashes keep their phase however the line is cut.
struct Run {
  QPolygonF points;
  double startLength = 0;
};

// The pieces of the open line through `count` points that lie inside `rect`.
std::vector<Run> polyline(const QPointF* points, qsizetype count, const QRectF& rect);
inline std::vector<Run> polyline(const QPolygonF& line, const QRectF& rect) {
  return polyline(line.constData(), line.size(), rect);
}

// The closed area `ring` cut to `rect` (Sutherland–Hodgman): exact for any simple ring; a ring that
// leaves and re-enters the rectangle gets zero-width edges along its border, which fill to nothing.
QPolygonF polygon(const QPolygonF& ring, const QRectF& rect);

}  // namespace Clip

}  // namespace mapcanvas
