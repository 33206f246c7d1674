/*
 * Sorts scroll events into gestures and turns them into deck steps or card decisions. fromWheel()
 * translates a Qt event, then handle() starts a new gesture where needed, sums the travel until
 * one axis wins and passes the event to horizontal() or vertical(). The sideways sum is kept here,
 * while the vertical sum and the hint live in the store. Once a gesture has acted, a flag swallows
 * its further events until a new gesture or a delayed reset clears it.
 */
#include "ReviewScrollInput.h"

#include "NativeReviewStore.h"

#include <QWheelEvent>

#include <cmath>

using Phase = ReviewScrollEvent::PhaseFlag;

// The store and clock are held by reference and must outlive this object. The timers run on the
// same clock that measures wheel pauses.
ReviewScrollInput::ReviewScrollInput(NativeReviewStore& store, Clock& clock)
    : store_(store), clock_(clock), scrollReset_(clock), verticalReset_(clock) {}

// The caller must keep `momentum` between calls and pass the same variable each time, since it is
// both read and updated here.
ReviewScrollEvent ReviewScrollInput::fromWheel(const QWheelEvent& event, bool& momentum) {
  ReviewScrollEvent e;
  const bool precise = !event.pixelDelta().isNull();
  // Pixel deltas are taken as they are. Otherwise the angle is scaled, so an angle delta of 240
  // gives 240 / 120 * 10 = 20 points.
  const QPointF delta = precise ? QPointF(event.pixelDelta())
                                : QPointF(event.angleDelta()) / 120.0 * kPointsPerNotch;
  e.dx = delta.x();
  e.dy = delta.y();
  e.inverted = event.inverted();
  switch (event.phase()) {
    case Qt::NoScrollPhase:
      momentum = false;
      break;
    case Qt::ScrollBegin:
      momentum = false;
      e.phase = Phase::began;
      break;
    case Qt::ScrollUpdate:
      e.phase = Phase::changed;
      break;
    case Qt::ScrollEnd:
      // The end of a coast, or of fingers that stopped without one.
      if (momentum) {
        e.momentumPhase = Phase::ended;
      } else {
        e.phase = Phase::ended;
      }
      momentum = false;
      break;
    case Qt::ScrollMomentum:
      // Qt reports a single momentum phase, so the first such event becomes `began` and the
      // following ones `changed`.
      e.momentumPhase = momentum ? Phase::changed : Phase::began;
      momentum = true;
      break;
  }
  return e;
}

void ReviewScrollInput::cancelTimers() {
  scrollReset_.cancel();
  verticalReset_.cancel();
}

void ReviewScrollInput::startGesture() {
  // A reset left over from the previous gesture would otherwise fire in the middle of this one and
  // wipe its sums.
  cancelTimers();
  axis_ = ReviewScrollAxis::undecided;
  gestureDxSum_ = gestureDySum_ = 0;
  scrollAccumulator_ = 0;
  store_.setVerticalAccumulator(0);
  scrollGestureActive_ = scrollGestureDidStep_ = false;
  verticalGestureActive_ = verticalGestureDidTrigger_ = false;
}

void ReviewScrollInput::handle(const ReviewScrollEvent& event) {
  const qreal pdy = event.physicalDy();
  const bool isWheel = event.isWheel();
  if (event.phase & (Phase::began | Phase::mayBegin)) {
    startGesture();
  } else if (isWheel) {
    const Clock::TimePoint now = clock_.now();
    // A wheel has no begin phase, so a gap of more than 180 ms stands in for one. The first wheel
    // event ever has no predecessor and also starts afresh.
    if (!lastWheelEventAt_ || now - *lastWheelEventAt_ > kResetDelay) {
      axis_ = ReviewScrollAxis::undecided;
      gestureDxSum_ = gestureDySum_ = 0;
      scrollGestureDidStep_ = false;
      scrollAccumulator_ = 0;
    }
    lastWheelEventAt_ = now;
  }

  if (axis_ == ReviewScrollAxis::undecided) {
    // The sums from before this event are kept because the axis handler adds the event itself.
    // With dx 3 and then 4, the total of 7 binds the horizontal axis, the accumulator starts at 3
    // and horizontal() brings it to 7.
    const qreal ox = gestureDxSum_;
    const qreal oy = gestureDySum_;
    gestureDxSum_ += event.dx;
    gestureDySum_ += pdy;
    const qreal ax = std::abs(gestureDxSum_);
    const qreal ay = std::abs(gestureDySum_);
    std::optional<ReviewScrollAxis> bound;
    // Sideways binds early, vertical needs a clear lead, and past 16 points the larger one wins. A
    // travel of 8 across and 12 up stays undecided, as 12 is under 1.8 * 8 = 14.4; 10 across and
    // 17 up fails the same test (18) but binds vertically by the last rule.
    if (ax > 5 && ax >= ay) {
      bound = ReviewScrollAxis::horizontal;
    } else if (ay > 10 && ay > 1.8 * ax) {
      bound = ReviewScrollAxis::vertical;
    } else if (std::max(ax, ay) > 16) {
      bound = ax >= ay ? ReviewScrollAxis::horizontal : ReviewScrollAxis::vertical;
    }
    if (bound == ReviewScrollAxis::horizontal) {
      axis_ = *bound;
      scrollGestureActive_ = true;
      scrollAccumulator_ = ox;
    } else if (bound == ReviewScrollAxis::vertical) {
      axis_ = *bound;
      verticalGestureActive_ = true;
      store_.setVerticalAccumulator(oy);
    }
  }

  if (axis_ == ReviewScrollAxis::vertical) {
    vertical(event, pdy);
  } else if (axis_ == ReviewScrollAxis::horizontal) {
    horizontal(event, isWheel);
  }
}

void ReviewScrollInput::horizontal(const ReviewScrollEvent& event, bool isWheel) {
  if (event.phase & (Phase::began | Phase::mayBegin)) {
    scrollReset_.cancel();
    scrollGestureActive_ = true;
    scrollGestureDidStep_ = false;
    scrollAccumulator_ = 0;
  }
  // The start of a coast is the last chance for a short flick, with a lower threshold of 2.5.
  // Later coast events find the gesture inactive and add nothing.
  if (event.momentumPhase & Phase::began) {
    if (!scrollGestureDidStep_) {
      scrollAccumulator_ += event.dx;
      if (std::abs(scrollAccumulator_) > 2.5) step();
    }
    scrollGestureActive_ = false;
    return;
  }
  const bool ends = (event.phase & (Phase::ended | Phase::cancelled)) || (event.momentumPhase & Phase::ended);
  // After a step the remaining travel is dropped, and the end of the gesture starts the delay that
  // allows the next step.
  if (scrollGestureDidStep_) {
    if (ends) scheduleScrollReset();
    return;
  }
  if (isWheel) {
    scrollAccumulator_ += event.dx;
    // One sideways notch counts 10 points, so it both binds the axis and passes this threshold.
    if (std::abs(scrollAccumulator_) > 6) {
      step();
      scheduleScrollReset();
    }
    return;
  }
  if (!scrollGestureActive_ && !(event.phase & Phase::changed)) return;
  scrollGestureActive_ = true;
  // Turning back restarts the sum, so 3 followed by -2 leaves -2 rather than 1 and the new
  // direction need not first undo the old one.
  if (scrollAccumulator_ != 0 && event.dx != 0 && (scrollAccumulator_ > 0) != (event.dx > 0)) scrollAccumulator_ = 0;
  scrollAccumulator_ += event.dx;
  if (std::abs(scrollAccumulator_) > 3.5) {
    step();
    return;
  }
  if (ends) scheduleScrollReset();
}

// Callers check a threshold first, so the sum is never zero here and its sign alone picks the
// direction: negative goes to the next card.
void ReviewScrollInput::step() {
  const qreal v = scrollAccumulator_;
  scrollAccumulator_ = 0;
  scrollGestureDidStep_ = true;
  if (v < 0) {
    store_.goNext();
  } else {
    store_.goPrevious();
  }
}

void ReviewScrollInput::vertical(const ReviewScrollEvent& event, qreal pdy) {
  if (event.phase & (Phase::began | Phase::mayBegin)) {
    verticalReset_.cancel();
    verticalGestureActive_ = true;
    verticalGestureDidTrigger_ = false;
    store_.setVerticalAccumulator(0);
    store_.setVerticalHint(std::nullopt);
  }
  if (event.momentumPhase & Phase::began) {
    // A coast never decides a card.
    verticalGestureActive_ = false;
    return;
  }
  if (!verticalGestureDidTrigger_) {
    if (!event.isWheel()) {
      if (!verticalGestureActive_ && !(event.phase & Phase::changed)) return;
      verticalGestureActive_ = true;
    }
    const qreal accumulated = store_.verticalAccumulator() + pdy;
    store_.setVerticalAccumulator(accumulated);
    const qreal u = std::abs(accumulated);
    // The gap between the two limits keeps the hint from flickering: a hint shown at 9 points
    // stays at 6 and goes only below 4.
    if (u > kHintShow) {
      store_.setVerticalHint(accumulated > 0 ? ReviewDecision::remove : ReviewDecision::keep);
    } else if (u < kHintHide) {
      store_.setVerticalHint(std::nullopt);
    }
    // Upright notches of 10 points in quick succession bind the axis at the second (20) and decide
    // at the third (30 > 24).
    if (u > kVerticalTrigger) {
      verticalGestureDidTrigger_ = true;
      store_.setVerticalAccumulator(0);
      store_.setVerticalHint(std::nullopt);
      if (const GalleryStack* current = store_.current()) {
        // current() returns a pointer into the store, so a copy is passed on and stays valid while
        // the store advances.
        const GalleryStack stack = *current;
        if (accumulated > 0) {
          store_.advanceWithExit(stack, ReviewDecision::remove, DeckSwipeDirection::up);
        } else {
          store_.advanceWithExit(stack, ReviewDecision::keep, DeckSwipeDirection::down);
        }
      }
      scheduleVerticalReset();
      return;
    }
  }
  if ((event.phase & (Phase::ended | Phase::cancelled)) || (event.momentumPhase & Phase::ended)) scheduleVerticalReset();
}

// The axis is left as it is; a new gesture or a wheel pause clears that.
void ReviewScrollInput::scheduleScrollReset() {
  scrollReset_.start(kResetDelay, [this] {
    scrollGestureActive_ = false;
    scrollGestureDidStep_ = false;
    scrollAccumulator_ = 0;
  });
}

void ReviewScrollInput::scheduleVerticalReset() {
  verticalReset_.start(kResetDelay, [this] {
    verticalGestureActive_ = false;
    verticalGestureDidTrigger_ = false;
    store_.setVerticalAccumulator(0);
    store_.setVerticalHint(std::nullopt);
  });
}
