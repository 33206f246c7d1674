#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

// A frame clock for hand-driven animation: ticks at about 120 per second with a monotonic
// timestamp in seconds, and costs nothing while paused.
class DisplayLink : public QObject {
  Q_OBJECT
 public:
  explicit DisplayLink(QObject* parent = nullptr);

  void resume();
  void pause();
  bool isPaused() const { return !timer_.isActive(); }

 signals:
  void tick(double timestamp);

 private:
  QTimer timer_;
  QElapsedTimer clock_;
};
