#include "TabTourBubbleTransition.h"

TabTourBubbleTransition::TabTourBubbleTransition(Direction direction, QObject* parent)
    : DSScaleFadeEffect(parent), direction_(direction) {
  animation_.setStartValue(0.0);
  animation_.setEndValue(1.0);
  animation_.setDuration(kDurationMs);
  animation_.setEasingCurve(QEasingCurve::OutQuad);
  connect(&animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) { step(value.toReal()); });
  connect(&animation_, &QVariantAnimation::finished, this, &TabTourBubbleTransition::finished);
  step(0);
}

void TabTourBubbleTransition::start() {
  step(0);
  animation_.start();
}

void TabTourBubbleTransition::step(qreal progress) {
  setOpacity(opacityAt(direction_, progress));
  setScale(scaleAt(direction_, progress));
}

qreal TabTourBubbleTransition::opacityAt(Direction direction, qreal progress) {
  return direction == Direction::entering ? progress : 1 - progress;
}

qreal TabTourBubbleTransition::scaleAt(Direction direction, qreal progress) {
  const qreal t = direction == Direction::entering ? progress : 1 - progress;
  return kFromScale + (1 - kFromScale) * t;
}
