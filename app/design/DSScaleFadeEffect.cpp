#include "DSScaleFadeEffect.h"

#include <QPainter>

#include <algorithm>

void DSScaleFadeEffect::setOpacity(qreal opacity) {
  if (opacity == opacity_) return;
  opacity_ = opacity;
  update();
}

void DSScaleFadeEffect::setScale(qreal scale) {
  if (scale == scale_) return;
  scale_ = scale;
  updateBoundingRect();
  update();
}

void DSScaleFadeEffect::setOffset(QPointF offset) {
  if (offset == offset_) return;
  offset_ = offset;
  updateBoundingRect();
  update();
}

QRectF DSScaleFadeEffect::boundingRectFor(const QRectF& rect) const {
  const QPointF c = rect.center();
  const qreal s = std::max<qreal>(scale_, 1);
  const QRectF grown(c.x() - rect.width() * s / 2, c.y() - rect.height() * s / 2, rect.width() * s, rect.height() * s);
  return grown.united(grown.translated(offset_));
}

void DSScaleFadeEffect::draw(QPainter* painter) {
  if (opacity_ <= 0) return;
  if (scale_ == 1 && opacity_ == 1 && offset_.isNull()) {
    drawSource(painter);
    return;
  }
  QPoint offset;
  const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
  if (pixmap.isNull()) return;
  const QSizeF size = QSizeF(pixmap.size()) / pixmap.devicePixelRatio();
  const QPointF centre = QPointF(offset) + QPointF(size.width() / 2, size.height() / 2);
  painter->save();
  painter->setOpacity(painter->opacity() * opacity_);
  painter->setRenderHint(QPainter::SmoothPixmapTransform);
  painter->translate(centre + offset_);
  painter->scale(scale_, scale_);
  painter->translate(-centre);
  painter->drawPixmap(offset, pixmap);
  painter->restore();
}
