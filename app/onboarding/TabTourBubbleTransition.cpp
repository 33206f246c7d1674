#include "TabTourBubbleTransition.h"

#include <QPainter>

TabTourBubbleTransition::TabTourBubbleTransition(Direction direction, QObject* parent)
    : QGraphicsEffect(parent), direction_(direction) {
  animation_.setStartValue(0.0);
  animation_.setEndValue(1.0);
  animation_.setDuration(kDurationMs);
  animation_.setEasingCurve(QEasingCurve::OutQuad);
  connect(&animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    progress_ = value.toReal();
    update();
  });
  connect(&animation_, &QVariantAnimation::finished, this, &TabTourBubbleTransition::finished);
}

void TabTourBubbleTransition::start() {
  progress_ = 0;
  animation_.start();
}

qreal TabTourBubbleTransition::opacityAt(Direction direction, qreal progress) {
  return direction == Direction::entering ? progress : 1 - progress;
}

qreal TabTourBubbleTransition::scaleAt(Direction direction, qreal progress) {
  const qreal t = direction == Direction::entering ? progress : 1 - progress;
  return kFromScale + (1 - kFromScale) * t;
}

void TabTourBubbleTransition::draw(QPainter* painter) {
  QPoint offset;
  const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::PadToEffectiveBoundingRect);
  if (pixmap.isNull()) return;
  const QSizeF size = QSizeF(pixmap.size()) / pixmap.devicePixelRatio();
  const QPointF centre = QPointF(offset) + QPointF(size.width() / 2, size.height() / 2);
  painter->save();
  painter->setOpacity(painter->opacity() * opacity());
  painter->setRenderHint(QPainter::SmoothPixmapTransform);
  painter->translate(centre);
  painter->scale(scale(), scale());
  painter->translate(-centre);
  painter->drawPixmap(offset, pixmap);
  painter->restore();
}
