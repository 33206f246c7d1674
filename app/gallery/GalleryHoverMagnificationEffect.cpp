#include "GalleryHoverMagnificationEffect.h"

#include <QPainter>

GalleryHoverMagnificationEffect::GalleryHoverMagnificationEffect(QObject* parent)
    : QGraphicsEffect(parent), magnification_([this] { changed(); }) {}

void GalleryHoverMagnificationEffect::setMagnification(const GalleryHoverMagnification& target, bool animated) {
  magnification_.setTarget(target, animated);
}

void GalleryHoverMagnificationEffect::setOpacity(qreal opacity) {
  if (opacity == opacity_) return;
  opacity_ = opacity;
  update();
}

void GalleryHoverMagnificationEffect::changed() {
  updateBoundingRect();
  update();
}

QRectF GalleryHoverMagnificationEffect::boundingRectFor(const QRectF& rect) const {
  // A spring overshoots a little: leave room beyond the swollen rectangle.
  const qreal s = std::max(scale(), 1.0) + 0.01;
  const QPointF c = rect.center();
  const QRectF swollen(c.x() - rect.width() * s / 2, c.y() - rect.height() * s / 2 + lift(), rect.width() * s,
                       rect.height() * s);
  return rect.united(swollen.adjusted(-1, -1, 1, 1));
}

void GalleryHoverMagnificationEffect::draw(QPainter* painter) {
  const qreal s = scale();
  const qreal dy = lift();
  if (s == 1 && dy == 0 && opacity_ >= 1) {
    drawSource(painter);
    return;
  }
  QPoint offset;
  const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::PadToEffectiveBoundingRect);
  if (pixmap.isNull()) return;
  const QRectF source = sourceBoundingRect(Qt::LogicalCoordinates);
  painter->save();
  painter->setRenderHint(QPainter::SmoothPixmapTransform);
  painter->setOpacity(painter->opacity() * opacity_);
  painter->translate(source.center() + QPointF(0, dy));
  painter->scale(s, s);
  painter->translate(-source.center());
  painter->drawPixmap(offset, pixmap);
  painter->restore();
}
