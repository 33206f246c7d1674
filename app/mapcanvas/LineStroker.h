#pragma once

#include <QLineF>
#include <QPen>
#include <QPolygonF>
#include <QVector>

class QPainter;

namespace mapcanvas {

// Thick, dashed map lines at frame rate. The painter strokes a wide line by building its outline
// with every join and cap and filling that, which for a few dozen dashed arcs of hundreds of points
// costs far more than a frame; lone straight segments with flat ends it draws directly, and cheaply.
// So a line becomes those: its points thinned to what shows, cut into dashes here, each dash
// lengthened by half the width at both ends for its cap (a round cap of a thin line reads the same),
// and the notch a sharper turn leaves on its outer side filled with a small triangle (a bevel).
class LineStroker {
 public:
  // Strokes an open line with the pen (solid or custom dashes, pattern in pen widths as Qt has it),
  // its pattern starting `dashOffset` pixels in.
  static void stroke(QPainter& painter, const QPolygonF& line, const QPen& pen, double dashOffset);

  // The line without the points that move it by less than `tolerance` pixels.
  static QPolygonF simplified(const QPolygonF& line, double tolerance);
  struct Pieces {
    QVector<QLineF> lines;
    QVector<QPolygonF> bevels;  // triangles on the outer side of turns inside a dash
  };
  // The straight pieces of the dashes (pattern in pixels; empty for one solid stretch), starting
  // `offset` pixels into the pattern, each dash lengthened by half `width` at both ends unless
  // `flatEnds`, with the bevels of a line that wide.
  static Pieces dashPieces(const QPolygonF& line, const QVector<qreal>& pattern, double offset, double width,
                           bool flatEnds);
};

}  // namespace mapcanvas
