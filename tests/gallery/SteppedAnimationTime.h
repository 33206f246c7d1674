#pragma once

#include <QAbstractAnimation>
#include <QCoreApplication>

#include <chrono>

// Qt's animation time (and with it every spring of the design system) moved by hand: while one
// lives, animations advance only when the test steps them.
class SteppedAnimationTime : public QAnimationDriver {
 public:
  SteppedAnimationTime() { install(); }
  ~SteppedAnimationTime() override { uninstall(); }

  // Lets animations started since the last step join in, then moves them on.
  void step(std::chrono::milliseconds by) {
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();  // animations join over two turns of the event loop
    now_ += by.count();
    // Advancing a stopped driver would start it outside Qt's own bookkeeping, and the next
    // animation would then see all the time since as one step.
    if (isRunning()) advance();
  }
  // Steps a frame at a time until `seconds` have passed.
  void run(qreal seconds) {
    for (qreal t = 0; t < seconds; t += 0.016) step(std::chrono::milliseconds(16));
  }

  qint64 elapsed() const override { return now_ - startedAt_; }

 protected:
  void start() override {
    startedAt_ = now_;
    QAnimationDriver::start();
  }

 private:
  qint64 now_ = 0;
  qint64 startedAt_ = 0;
};
