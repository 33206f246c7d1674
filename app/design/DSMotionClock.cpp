/*
 * Adds up the seconds during which a widget is enabled and can be seen, and repaints it while that
 * time runs. Event filters on the widget, its top-level widget and the native window lead to
 * reconsider(), which starts or stops the time and the repaints together. Each stop moves the
 * elapsed span into banked_, so seconds() later goes on from the same point.
 */
#include "DSMotionClock.h"

#include <QEasingCurve>
#include <QEvent>
#include <QWidget>
#include <QWindow>

#include <cmath>

DSMotionClock::DSMotionClock(QWidget* owner) : QObject(owner), owner_(owner) {
  // A value that changes on every tick of the shared animation timer, one repaint per frame.
  ticker_.setStartValue(0.0);
  ticker_.setEndValue(1.0);
  ticker_.setDuration(1000);
  ticker_.setLoopCount(-1);
  connect(&ticker_, &QVariantAnimation::valueChanged, owner_, [this] { owner_->update(); });
  owner_->installEventFilter(this);
  watchWindow();
  reconsider();
}

qreal DSMotionClock::seconds() const { return banked_ + (running_.isValid() ? running_.nsecsElapsed() / 1e9 : 0.0); }

void DSMotionClock::setEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  reconsider();
}

bool DSMotionClock::isSeen() const {
  if (!owner_->isVisible()) return false;
  const QWidget* top = owner_->window();
  if (top->isMinimized()) return false;
  // Before the native window exists there is no handle, and the widget counts as unseen.
  const QWindow* handle = top->windowHandle();
  return handle && handle->isExposed();
}

void DSMotionClock::watchWindow() {
  QWidget* top = owner_->window();
  if (top != topLevel_) {
    // The owner's own filter stays for good, so it is not removed when the owner stops being the
    // top level itself.
    if (topLevel_ && topLevel_ != owner_) topLevel_->removeEventFilter(this);
    topLevel_ = top;
    if (top != owner_) top->installEventFilter(this);
  }
  QWindow* handle = top->windowHandle();
  if (handle != window_) {
    if (window_) window_->removeEventFilter(this);
    window_ = handle;
    if (handle) handle->installEventFilter(this);
  }
}

bool DSMotionClock::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ParentChange:
    case QEvent::WindowStateChange:
    case QEvent::WinIdChange:
    case QEvent::Expose:
      // The window's exposure is known only after the event has been handled.
      QMetaObject::invokeMethod(this, [this] { watchWindow(); reconsider(); }, Qt::QueuedConnection);
      if (event->type() != QEvent::Expose) {
        watchWindow();
        reconsider();
      }
      break;
    default:
      break;
  }
  return QObject::eventFilter(watched, event);
}

void DSMotionClock::reconsider() {
  const bool run = enabled_ && isSeen();
  // Only a real change goes further, so no span is banked twice and a running timer is not
  // restarted.
  if (run == isRunning()) return;
  if (run) {
    running_.start();
    ticker_.start();
  } else {
    banked_ += running_.nsecsElapsed() / 1e9;
    running_.invalidate();
    ticker_.stop();
    owner_->update();
  }
}

qreal DSMotionClock::easeInOut(qreal progress) {
  static const QEasingCurve curve = [] {
    QEasingCurve c(QEasingCurve::BezierSpline);
    c.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
    return c;
  }();
  return curve.valueForProgress(progress);
}

qreal DSMotionClock::pingPong(qreal seconds, qreal duration) {
  if (duration <= 0) return 0;
  // One full cycle is two legs. With a duration of 4 and 5 seconds gone, the phase is 1.25, which
  // folds back to 0.75 before easing.
  const qreal phase = std::fmod(std::max(seconds, 0.0), 2 * duration) / duration;
  return easeInOut(phase <= 1 ? phase : 2 - phase);
}
