/*
 * Holds a task back by watching the application's events for the time of the last input and
 * re-arming one single-shot timer until the quiet span is long enough.
 */
#include "InputRest.h"

#include <QCoreApplication>
#include <QEvent>

void InputRest::runOnce(std::chrono::milliseconds after, std::chrono::milliseconds rest, std::function<void()> task) {
  // The pointer is not kept: the application object is the parent, and check deletes the waiter
  // once its wait is over.
  auto* waiter = new InputRest(rest, std::move(task));
  waiter->timer_.start(after);
}

InputRest::InputRest(std::chrono::milliseconds rest, std::function<void()> task)
    : QObject(QCoreApplication::instance()), rest_(rest), task_(std::move(task)) {
  sinceInput_.start();
  timer_.setSingleShot(true);
  connect(&timer_, &QTimer::timeout, this, &InputRest::check);
  QCoreApplication::instance()->installEventFilter(this);
}

bool InputRest::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
      sinceInput_.restart();
      break;
    default:
      break;
  }
  return QObject::eventFilter(watched, event);
}

void InputRest::check() {
  const std::chrono::milliseconds quiet(sinceInput_.elapsed());
  if (quiet < rest_) {
    // With a rest of 500 ms and input 200 ms ago, the timer waits just the missing 300 ms and then
    // checks again.
    timer_.start(rest_ - quiet);
    return;
  }
  QCoreApplication::instance()->removeEventFilter(this);
  // Moved to a local so that the running task does not depend on this object's life.
  const auto task = std::move(task_);
  deleteLater();
  task();
}
