#pragma once

#include "ReviewTimer.h"

#include "core/Clock.h"

#include <QFlags>

#include <optional>

class NativeReviewStore;
class QWheelEvent;

// One scroll event as the deck reads it. dx as it comes; dy positive when the content moves up
// (a wheel turned away from the user); `inverted` for natural scrolling. Phases are empty for a
// classic wheel.
struct ReviewScrollEvent {
  enum PhaseFlag { began = 1, changed = 2, ended = 4, cancelled = 8, mayBegin = 16 };
  Q_DECLARE_FLAGS(Phases, PhaseFlag)

  qreal dx = 0;
  qreal dy = 0;
  bool inverted = false;
  Phases phase;
  Phases momentumPhase;

  bool isWheel() const { return !phase && !momentumPhase; }
  // Positive when the fingers move up (or the wheel turns up), whatever the natural setting.
  qreal physicalDy() const { return inverted ? -dy : dy; }
};
Q_DECLARE_OPERATORS_FOR_FLAGS(ReviewScrollEvent::Phases)

// The axis a scroll gesture is bound to.
enum class ReviewScrollAxis { undecided, horizontal, vertical };

// Turns the scroll events over the deck into at most one action per gesture: a sideways swipe
// or wheel steps one card, an upward one cuts the front card and a downward one keeps it, with
// a hint of the decision while the swipe travels. A gesture binds to one axis after a few
// points so that a diagonal swipe does not do both; a classic wheel's gesture ends after a
// pause of 0.18 s. Main thread only.
class ReviewScrollInput {
 public:
  static constexpr Clock::Duration kResetDelay{180};
  static constexpr qreal kVerticalTrigger = 24;
  static constexpr qreal kHintShow = 8;
  static constexpr qreal kHintHide = 4;
  // A classic wheel's notch (120 eighths of a degree) counts as this many points.
  static constexpr qreal kPointsPerNotch = 10;

  ReviewScrollInput(NativeReviewStore& store, Clock& clock);

  void handle(const ReviewScrollEvent& event);
  // A Qt wheel event in the deck's terms; `momentum` says whether the previous event of the
  // gesture was already coasting, which Qt does not tell by itself.
  static ReviewScrollEvent fromWheel(const QWheelEvent& event, bool& momentum);
  // Ends the pending timers (the page went away).
  void cancelTimers();

  ReviewScrollAxis axis() const { return axis_; }
  qreal scrollAccumulator() const { return scrollAccumulator_; }
  bool didStep() const { return scrollGestureDidStep_; }
  bool didTrigger() const { return verticalGestureDidTrigger_; }

 private:
  void startGesture();
  void horizontal(const ReviewScrollEvent& event, bool isWheel);
  void vertical(const ReviewScrollEvent& event, qreal pdy);
  void step();
  void scheduleScrollReset();
  void scheduleVerticalReset();

  NativeReviewStore& store_;
  Clock& clock_;
  ReviewScrollAxis axis_ = ReviewScrollAxis::undecided;
  qreal gestureDxSum_ = 0;
  qreal gestureDySum_ = 0;
  std::optional<Clock::TimePoint> lastWheelEventAt_;
  qreal scrollAccumulator_ = 0;
  bool scrollGestureActive_ = false;
  bool scrollGestureDidStep_ = false;
  bool verticalGestureActive_ = false;
  bool verticalGestureDidTrigger_ = false;
  ReviewTimer scrollReset_;
  ReviewTimer verticalReset_;
};
