#pragma once

#include "vision/HandDrawnLandmarkKind.h"

#include <QColor>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>

#include <vector>

class QPainter;

// The small isometric drawing of a landmark kind standing on a round plinth: vector work in
// absolute points around a base point, light from the upper left. The geometry never scales;
// a bigger canvas only moves the base point.
class IsometricLandmarkPictogram {
 public:
  // sRGB ink of every outline.
  static QColor ink();
  // The plinth's ground: grass for forest and mountain, water for harbour and lighthouse,
  // sand for the rest.
  static QColor groundColor(HandDrawnLandmarkKind kind);

  // The closed polygon through the points; empty for none.
  static QPainterPath isoFace(const std::vector<QPointF>& points);

  // The pictogram with its plinth, around `base` (offsets grow downwards). `accent` draws the
  // bridge's front arch, the tower's mast and the ferris wheel's rim.
  static void draw(QPainter& painter, QPointF base, HandDrawnLandmarkKind kind, const QColor& accent);
  // The same in a canvas: the base point at (0.5 w, 0.8 h) of `canvas`.
  static void drawInCanvas(QPainter& painter, const QRectF& canvas, HandDrawnLandmarkKind kind, const QColor& accent);
  static QPointF basePoint(const QRectF& canvas);
};
