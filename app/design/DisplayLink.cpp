/*
 * Runs a single-shot timer from slot to slot on a time grid: resume() sets the first slot, and
 * fire() settles which slot has come, arms the timer for the next and then emits tick.
 */
#include "DisplayLink.h"

#include <QGuiApplication>
#include <QScreen>

#include <cmath>

double DisplayLink::slotIntervalFor(double hz) { return 1.0 / (2 * (hz > 1 ? hz : 60.0)); }

DisplayLink::DisplayLink(QObject* parent) : QObject(parent) {
  const QScreen* screen = QGuiApplication::primaryScreen();
  slot_ = slotIntervalFor(screen ? screen->refreshRate() : 0);
  timer_.setTimerType(Qt::PreciseTimer);
  timer_.setSingleShot(true);
  clock_.start();
  connect(&timer_, &QTimer::timeout, this, &DisplayLink::fire);
}

void DisplayLink::resume() {
  if (timer_.isActive()) return;
  nextSlot_ = now() + slot_;
  scheduleNext();
}

void DisplayLink::pause() { timer_.stop(); }

void DisplayLink::scheduleNext() {
  const double wait = std::max(0.0, nextSlot_ - now());
  timer_.start(int(std::ceil(wait * 1000)));
}

void DisplayLink::fire() {
  const double t = now();
  // The slot this tick belongs to: the latest one that has begun.
  const double missed = std::floor((t - nextSlot_) / slot_);
  // With slots of 10 ms, one due at 100 but fired at 125 has missed 2: the tick carries 120 and
  // the next slot is 130.
  if (missed > 0) nextSlot_ += missed * slot_;
  const double timestamp = nextSlot_;
  nextSlot_ += slot_;
  scheduleNext();  // before the tick, which may pause the link
  emit tick(timestamp, nextSlot_);
}
