#pragma once

#include "design/DSAnimation.h"

#include <QObject>
#include <QVariantAnimation>

#include <functional>

// A number that springs towards its target, e.g. a control's hover or armed state as a
// fraction from 0 to 1. The owner repaints from value() on every step.
class DSSpringValue : public QObject {
 public:
  DSSpringValue(const DSAnimation& motion, std::function<void()> onStep, QObject* parent = nullptr, qreal initial = 0);

  qreal value() const { return value_; }
  qreal target() const { return target_; }
  bool isAnimating() const { return animation_.state() == QAbstractAnimation::Running; }
  // Starts moving from where the value is now; without animation it jumps there.
  void setTarget(qreal target, bool animated = true);
  // The motion of the next setTarget (a spring that opens and one that closes, say).
  void setMotion(const DSAnimation& motion);

 private:
  QVariantAnimation animation_;
  std::function<void()> onStep_;
  qreal value_;
  qreal target_;
};
