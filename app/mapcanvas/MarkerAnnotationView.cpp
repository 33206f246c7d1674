/*
 * Draws the map's stock marker as a pin or as a numbered disc. The member count decides between
 * the two everywhere: configure() sizes the view by it, and hitTest() and paint() read it again
 * and rely on that size.
 */
#include "MarkerAnnotationView.h"

#include "mapcanvas/ClusterAnnotation.h"

#include "design/DS.h"

#include <QPainter>
#include <QPainterPath>

namespace mapcanvas {

MarkerAnnotationView::MarkerAnnotationView(AnnotationPtr annotation)
    : AnnotationView(annotation, dynamic_cast<ClusterAnnotation*>(annotation.get()) ? kClusterReuseIdentifier
                                                                                   : kReuseIdentifier) {
  configure();
}

// 0 means "draw a pin": it is the answer for a plain annotation and also for a cluster without
// members.
int MarkerAnnotationView::clusterCount() const {
  const auto* cluster = dynamic_cast<const ClusterAnnotation*>(annotation().get());
  return cluster ? int(cluster->memberAnnotations().size()) : 0;
}

// Has to run again when the view gets another annotation or the count passes 100, since size and
// offset are not worked out while painting.
void MarkerAnnotationView::configure() {
  if (clusterCount() > 0) {
    setSize(clusterCount() >= 100 ? QSizeF(38, 38) : QSizeF(32, 32));
    setCenterOffset({});
  } else {
    setSize({24, 32});
    setCenterOffset({0, -15});  // the tip, not the middle, marks the point
  }
  setNeedsDisplay();
}

bool MarkerAnnotationView::hitTest(QPointF local) const {
  if (clusterCount() > 0) {
    const QPointF c(size().width() / 2, size().height() / 2);
    const QPointF d = local - c;
    // Compares squared lengths, so no root is needed: a 32-pixel disc accepts up to 16² = 256, and
    // the corners of its square miss.
    return QPointF::dotProduct(d, d) <= size().width() * size().width() / 4;
  }
  return AnnotationView::hitTest(local);
}

void MarkerAnnotationView::paint(QPainter& p) const {
  const QColor accent = DS::Color::accent.resolve(false);
  const QColor ring = isSelected() ? DS::Color::accentDeep.resolve(false) : QColor(255, 255, 255);
  if (const int count = clusterCount(); count > 0) {
    // The 2.5-pixel ring reaches 1.25 pixels outside the ellipse, so an inset of 1.5 keeps it
    // within the view.
    const QRectF disc = QRectF(QPointF(), size()).adjusted(1.5, 1.5, -1.5, -1.5);
    p.setPen(QPen(ring, 2.5));
    p.setBrush(accent);
    p.drawEllipse(disc);
    p.setPen(Qt::white);
    p.setFont(DS::Font::system(count >= 100 ? 11 : 12, QFont::DemiBold));
    p.drawText(disc, Qt::AlignCenter, count > 999 ? QStringLiteral("999+") : QString::number(count));
    return;
  }
  const double w = size().width();
  QPainterPath pin;
  // The outline starts at the tip, climbs the left side, goes clockwise over the head (Qt counts
  // angles anticlockwise, hence -180) and returns down the right. At width 24 the head is a circle
  // of 21 pixels around (12, 12), where the white dot also sits.
  pin.moveTo(w / 2, size().height() - 0.5);
  pin.cubicTo(w * 0.35, size().height() - 9, 1.5, w * 0.62, 1.5, w / 2);
  pin.arcTo(QRectF(1.5, 1.5, w - 3, w - 3), 180, -180);
  pin.cubicTo(w - 1.5, w * 0.62, w * 0.65, size().height() - 9, w / 2, size().height() - 0.5);
  p.setPen(QPen(ring, 1.5));
  p.setBrush(accent);
  p.drawPath(pin);
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  p.drawEllipse(QPointF(w / 2, w / 2), w * 0.17, w * 0.17);
}

}  // namespace mapcanvas
