/*
 * Keeps Qt's event loop turning while a test waits; the timed loops sleep 200 microseconds between
 * passes so that waiting does not take a whole core.
 */
#include "EventLoop.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

bool runUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  QElapsedTimer timer;
  timer.start();
  while (!condition()) {
    if (timer.elapsed() > limit.count()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // Outside a running exec loop, processEvents can leave deleteLater objects undeleted, so their
    // deletes are sent here explicitly.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QThread::usleep(200);
  }
  return true;
}

void runFor(std::chrono::milliseconds duration) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < duration.count()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QThread::usleep(200);
  }
}

void drainEvents() {
  // A pass can post more work; eight rounds follow such chains yet still end if something keeps
  // posting.
  for (int pass = 0; pass < 8; ++pass) {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

void runPastTimer(std::chrono::milliseconds interval) {
  QObject marker;
  bool fired = false;
  QTimer::singleShot(interval, &marker, [&] { fired = true; });
  // The extra minute gives a loaded machine time to fire the timer.
  runUntil([&] { return fired; }, interval + std::chrono::minutes(1));
  drainEvents();
}
