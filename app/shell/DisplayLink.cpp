/*
 * Emits tick from a precise 8 ms timer, 1000 / 8 = 125 per second; timestamps count from
 * construction and keep advancing through a pause.
 */
#include "DisplayLink.h"

DisplayLink::DisplayLink(QObject* parent) : QObject(parent) {
  timer_.setTimerType(Qt::PreciseTimer);
  timer_.setInterval(8);
  clock_.start();
  connect(&timer_, &QTimer::timeout, this, [this] { emit tick(clock_.nsecsElapsed() / 1e9); });
}

void DisplayLink::resume() {
  // Starting a running QTimer restarts its interval, so a repeated call leaves the pending tick
  // alone.
  if (!timer_.isActive()) timer_.start();
}

void DisplayLink::pause() { timer_.stop(); }
