#pragma once

#include "design/DSScaleFadeEffect.h"

#include <QVariantAnimation>

// How a tour bubble enters or leaves on a step change: a fade combined with a scale from 0.985
// about its centre, easing out over 0.18 s. Set on the bubble; an entering bubble drops it at
// the end, a leaving one is deleted then.
class TabTourBubbleTransition : public DSScaleFadeEffect {
  Q_OBJECT
 public:
  static constexpr qreal kFromScale = 0.985;
  static constexpr int kDurationMs = 180;
  enum class Direction { entering, leaving };

  TabTourBubbleTransition(Direction direction, QObject* parent = nullptr);
  // Starts on the widget the effect is set on.
  void start();
  Direction direction() const { return direction_; }
  // Where the transition stands: opacity and scale at a progress from 0 to 1.
  static qreal opacityAt(Direction direction, qreal progress);
  static qreal scaleAt(Direction direction, qreal progress);

 signals:
  void finished();

 private:
  void step(qreal progress);

  Direction direction_;
  QVariantAnimation animation_;
};
