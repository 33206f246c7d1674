#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

// A frame clock for hand-driven animation and frame timing. It ticks in slots of half the
// screen's refresh interval (about 120 per second on a 60 Hz screen): Qt timers fire in whole
// milliseconds, so slots twice as fine keep a 60 Hz cadence honest. Slots are kept on a fixed
// grid, so a late tick does not shift the next ones and missed slots are skipped, as a display
// does. Each tick carries the slot's time and the next slot's, in seconds of a monotonic clock.
// Costs nothing while paused.
class DisplayLink : public QObject {
  Q_OBJECT
 public:
  explicit DisplayLink(QObject* parent = nullptr);

  void resume();
  void pause();
  bool isPaused() const { return !timer_.isActive(); }
  // Seconds between two slots.
  double slotInterval() const { return slot_; }
  // Half the refresh interval of a screen refreshing `hz` times a second; a screen that
  // reports no rate (virtual displays say 0) counts as 60 Hz.
  static double slotIntervalFor(double hz);

 signals:
  void tick(double timestamp, double targetTimestamp);

 private:
  double now() const { return clock_.nsecsElapsed() / 1e9; }
  void fire();
  void scheduleNext();

  QTimer timer_;
  QElapsedTimer clock_;
  double slot_;
  double nextSlot_ = 0;
};
