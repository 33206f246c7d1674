#pragma once

#include <QColor>
#include <QPointF>
#include <QRectF>

#include <optional>

class QPainter;

// The tiny walker of the interactive memory map: a stick figure with a straw hat and a
// backpack in the accent colour, on a white pill so it reads on any map colour.
class MiniStrollerFigure {
 public:
  static constexpr qreal kWidth = 42;
  static constexpr qreal kHeight = 48;

  // Where the figure's parts lie in a frame, for a gait phase (radians) and facing.
  struct Geometry {
    qreal bob = 0;          // how far everything above the ground is lifted
    QPointF hip;
    QPointF leftFoot;       // the foot at c + 5.5 sin(phase)
    QPointF rightFoot;      // the foot at c − 5.5 sin(phase)
    QRectF backpack;
    QPointF hand;
  };
  static Geometry geometry(const QRectF& frame, qreal stepPhase, bool facingLeft);

  // Draws the figure in `frame` (its own 42 × 48 frame when drawn by the overlay), with its
  // soft shadow.
  static void paint(QPainter& painter, const QRectF& frame, qreal stepPhase, bool facingLeft, const QColor& accent);

  // The walker overlay: nothing without a position; otherwise the figure centred 24 points
  // right of and 8 above the walker's point, in the poster's coordinates.
  static QRectF overlayFrame(QPointF position);
  static void paintOverlay(QPainter& painter, const std::optional<QPointF>& position, qreal stepPhase, bool facingLeft,
                           const QColor& accent);
};
