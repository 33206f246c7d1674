#include "ReviewFadeBlurEffect.h"

#include <QPainter>

#include <algorithm>

ReviewFadeBlurEffect::ReviewFadeBlurEffect(QObject* parent) : QGraphicsBlurEffect(parent) {
  setBlurHints(QGraphicsBlurEffect::AnimationHint);
}

void ReviewFadeBlurEffect::setOpacity(qreal opacity) {
  opacity = std::clamp(opacity, 0.0, 1.0);
  if (qFuzzyCompare(opacity, opacity_)) return;
  opacity_ = opacity;
  update();
}

void ReviewFadeBlurEffect::draw(QPainter* painter) {
  if (opacity_ <= 0) return;
  painter->save();
  painter->setOpacity(painter->opacity() * opacity_);
  QGraphicsBlurEffect::draw(painter);
  painter->restore();
}
