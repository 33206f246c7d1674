#pragma once

#include <QEasingCurve>

// A motion: an easing curve and how long it runs. Springs are given like on the original
// platform, by response (period of the undamped oscillation) and damping fraction.
class DSAnimation {
 public:
  static DSAnimation spring(qreal response, qreal dampingFraction);
  static DSAnimation easeOut(qreal seconds);
  static DSAnimation easeInOut(qreal seconds);

  const QEasingCurve& easing() const { return easing_; }
  int durationMs() const { return durationMs_; }

  // Position of a spring released at 0 towards 1 after `seconds`.
  static qreal springPosition(qreal response, qreal dampingFraction, qreal seconds);
  // Time after which the spring stays within 0.1 % of its target.
  static qreal springSettleTime(qreal response, qreal dampingFraction);

 private:
  DSAnimation(QEasingCurve easing, int durationMs) : easing_(std::move(easing)), durationMs_(durationMs) {}
  QEasingCurve easing_;
  int durationMs_;
};
