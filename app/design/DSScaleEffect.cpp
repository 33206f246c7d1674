#include "DSScaleEffect.h"

#include <QPainter>

#include <cmath>

DSScaleEffect::DSScaleEffect(QObject* parent) : QGraphicsEffect(parent) {}

void DSScaleEffect::setScale(qreal scale) {
  if (std::abs(scale - scale_) < 1e-6) return;
  scale_ = scale;
  updateBoundingRect();
  update();
}

QRectF DSScaleEffect::boundingRectFor(const QRectF& sourceRect) const {
  if (scale_ <= 1.0) return sourceRect;
  const qreal dx = sourceRect.width() * (scale_ - 1) / 2 + 1;
  const qreal dy = sourceRect.height() * (scale_ - 1) / 2 + 1;
  return sourceRect.adjusted(-dx, -dy, dx, dy);
}

void DSScaleEffect::draw(QPainter* painter) {
  if (std::abs(scale_ - 1.0) < 1e-6) {
    drawSource(painter);
    return;
  }
  QPoint offset;
  // The picture at the device's resolution, drawn smaller or larger about the source's centre.
  const QPixmap picture = sourcePixmap(Qt::DeviceCoordinates, &offset, QGraphicsEffect::NoPad);
  if (picture.isNull()) return;
  const QRectF source = sourceBoundingRect(Qt::DeviceCoordinates);
  const QPointF centre = source.center();
  painter->save();
  painter->setWorldTransform(QTransform());
  painter->setRenderHint(QPainter::SmoothPixmapTransform);
  painter->translate(centre);
  painter->scale(scale_, scale_);
  painter->translate(-centre);
  painter->drawPixmap(offset, picture);
  painter->restore();
}
