/*
 * Keeps one opacity and sends each change, immediate or animated, through apply(), which clamps it
 * to 0–1 before the subclass reacts.
 */
#include "MapStageCover.h"

#include <algorithm>

MapStageCover::MapStageCover(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
  hide();
  fade_.setEasingCurve(QEasingCurve::OutCubic);
  connect(&fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { apply(v.toDouble()); });
}

void MapStageCover::setOpacity(double opacity) {
  fade_.stop();
  apply(opacity);
}

void MapStageCover::fadeTo(double opacity, int ms) {
  // The new fade starts from the opacity reached so far, so interrupting one causes no jump.
  fade_.stop();
  if (ms <= 0 || opacity == opacity_) {
    apply(opacity);
    return;
  }
  fade_.setStartValue(opacity_);
  fade_.setEndValue(opacity);
  fade_.setDuration(ms);
  fade_.start();
}

void MapStageCover::apply(double opacity) {
  opacity_ = std::clamp(opacity, 0.0, 1.0);
  opacityApplied();
}
