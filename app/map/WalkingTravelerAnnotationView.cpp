/*
 * Draws a walking figure from two values, a stride phase and a direction. dequeue() obtains a view
 * and copies the pose from the annotation; later changes reach it through updatePose(), which asks
 * for a redraw. paint() has shapesFor() work out the paths afresh for the stored pose and lays
 * them over one another, starting with the ground ring.
 */
#include "WalkingTravelerAnnotationView.h"

#include "WalkingTravelerAnnotation.h"

#include "mapcanvas/MapView.h"

#include <QPainter>

#include <cmath>

WalkingTravelerAnnotationView::WalkingTravelerAnnotationView(mapcanvas::AnnotationPtr annotation)
    : AnnotationView(std::move(annotation), reuseID) {
  setSize({46, 54});
  setCenterOffset({0, -22});  // the ground ring sits on the coordinate
  setDisplayPriority(kRequiredPriority);
  setZPriority(1000);
  setEnabled(false);  // clicks go through to the map
}

WalkingTravelerAnnotationView::~WalkingTravelerAnnotationView() = default;

std::unique_ptr<mapcanvas::AnnotationView> WalkingTravelerAnnotationView::dequeue(
    mapcanvas::MapView& map, const std::shared_ptr<WalkingTravelerAnnotation>& annotation) {
  std::unique_ptr<mapcanvas::AnnotationView> view = map.dequeueReusableView(reuseID);
  // The cast gives null both for an empty queue and for a view of another type, so either leads to
  // a new view and the static_cast below holds.
  if (!dynamic_cast<WalkingTravelerAnnotationView*>(view.get())) {
    view = std::make_unique<WalkingTravelerAnnotationView>(annotation);
  }
  view->setAnnotation(annotation);
  static_cast<WalkingTravelerAnnotationView*>(view.get())->updatePose(annotation->stepPhase, annotation->facingLeft);
  return view;
}

void WalkingTravelerAnnotationView::updatePose(double stepPhase, bool facingLeft) {
  phase_ = stepPhase;
  facingLeft_ = facingLeft;
  setNeedsDisplay();
}

WalkingTravelerAnnotationView::Shapes WalkingTravelerAnnotationView::shapesFor(double stepPhase, bool facingLeft) {
  // Phase 0 has s = 0 and b = 0, with both feet at x 23. At a quarter turn s = 1, b = 3 and c = 8:
  // the body rises by 3 and the feet part to 30 and 16, still at y 43. The absolute value lifts
  // the body twice per cycle.
  const double s = std::sin(stepPhase);
  const double b = 3 * std::abs(s);
  const double c = 11 - b;
  const double f = facingLeft ? -1 : 1;
  Shapes shapes;
  // The two positions mirror each other about the middle line x = 23, so the pack stays on the
  // back.
  shapes.pack.addRoundedRect(QRectF(facingLeft ? 24.5 : 13.5, c + 6, 8, 12), 3, 3);
  QPainterPath& fig = shapes.figure;
  fig.addEllipse(QRectF(18.5, c - 4.5, 9, 9));
  const QPointF hip(23 - 1.5 * f, 28 - b);
  fig.moveTo(23, c + 4.5);
  fig.lineTo(hip);
  fig.moveTo(hip);
  fig.lineTo(23 + 7 * s, 43);
  fig.moveTo(hip);
  fig.lineTo(23 - 7 * s, 43);
  // Facing right, the front hand is at x 30.5 for s = 0 and 32.95 for s = 1; the stick starts 2
  // beyond it.
  const double h = 23 + f * (7.5 + 0.35 * 7 * s);
  fig.moveTo(23, c + 8);
  fig.lineTo(h, c + 13);
  fig.moveTo(h + 2 * f, c + 8);
  fig.lineTo(h + 5 * f, 43);
  fig.moveTo(23, c + 8);
  fig.lineTo(23 - f * (6.5 + 0.3 * 7 * s), c + 15);
  shapes.hat.addRoundedRect(QRectF(14.5, c - 6.5, 17, 3.4), 1.7, 1.7);
  shapes.hat.addEllipse(QRectF(18.2, c - 10.2, 9.6, 5.5));
  return shapes;
}

void WalkingTravelerAnnotationView::paint(QPainter& painter) const {
  painter.setRenderHint(QPainter::Antialiasing);
  const QColor ring = QColor::fromRgbF(0.94f, 0.45f, 0.16f);
  QColor ringFill = ring, ringStroke = ring;
  ringFill.setAlphaF(0.28f);
  ringStroke.setAlphaF(0.72f);
  painter.setPen(QPen(ringStroke, 1.4));
  painter.setBrush(ringFill);
  painter.drawEllipse(QRectF(11, 40, 24, 10));

  const Shapes shapes = shapesFor(phase_, facingLeft_);
  // A soft shadow under the body: the same shapes, dark and 2 px lower.
  painter.save();
  painter.translate(0, 2);
  painter.setPen(QPen(QColor(0, 0, 0, 66), 4.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(shapes.figure);
  painter.restore();
  painter.setPen(QPen(Qt::white, 1.4));
  painter.setBrush(QColor::fromRgbF(0.94f, 0.44f, 0.16f));
  painter.drawPath(shapes.pack);
  painter.setPen(QPen(QColor::fromRgbF(0.14f, 0.16f, 0.2f), 2.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(shapes.figure);
  // The hat comes last because its brim covers the top of the head.
  painter.setPen(QPen(QColor::fromRgbF(0.22f, 0.18f, 0.14f), 1.3));
  painter.setBrush(QColor::fromRgbF(0.96f, 0.78f, 0.34f));
  painter.drawPath(shapes.hat);
}
