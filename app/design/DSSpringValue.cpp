#include "DSSpringValue.h"

DSSpringValue::DSSpringValue(const DSAnimation& motion, std::function<void()> onStep, QObject* parent, qreal initial)
    : QObject(parent), onStep_(std::move(onStep)), value_(initial), target_(initial) {
  animation_.setEasingCurve(motion.easing());
  animation_.setDuration(motion.durationMs());
  connect(&animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    // A stopped animation recomputes its value when its start and end are set for the next
    // run: that is not a step, and it would jump to the new target for a frame.
    if (animation_.state() != QAbstractAnimation::Running) return;
    value_ = v.toReal();
    if (onStep_) onStep_();
  });
  // The owner also hears the end, when the last step moved nothing (and it may settle then).
  connect(&animation_, &QVariantAnimation::finished, this, [this] {
    if (onStep_) onStep_();
  });
}

void DSSpringValue::setTarget(qreal target, bool animated) {
  if (target == target_ && (isAnimating() || value_ == target)) return;
  target_ = target;
  animation_.stop();
  if (!animated) {
    value_ = target;
    if (onStep_) onStep_();
    return;
  }
  animation_.setStartValue(value_);
  animation_.setEndValue(target);
  animation_.start();
}

void DSSpringValue::setMotion(const DSAnimation& motion) {
  animation_.setEasingCurve(motion.easing());
  animation_.setDuration(motion.durationMs());
}
