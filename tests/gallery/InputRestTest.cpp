#include "gallery/InputRest.h"

#include "EventLoop.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QWidget>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

// The warm-up of the video player holds the main thread; it must not start while the user types
// or scrolls, and must start once they stop.
TEST(InputRest, WaitsWhileInputComesAndRunsOnceItRests) {
  QWidget target;
  int runs = 0;
  const auto waiters = [] { return QCoreApplication::instance()->findChildren<InputRest*>().size(); };
  const auto waitingBefore = waiters();
  InputRest::runOnce(0ms, 1000ms, [&runs] { ++runs; });
  QElapsedTimer typing;
  typing.start();
  while (typing.elapsed() < 1500) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    QCoreApplication::sendEvent(&target, &press);
    runFor(20ms);  // kept: the typing's pace is what the rest is measured against
  }
  EXPECT_EQ(runs, 0);
  QElapsedTimer resting;
  resting.start();
  ASSERT_TRUE(runUntil([&runs] { return runs > 0; }, 10s));
  EXPECT_GE(resting.elapsed(), 900);
  // Having run, the waiter is gone: nothing is left to run it again.
  drainEvents();
  EXPECT_EQ(waiters(), waitingBefore);
  EXPECT_EQ(runs, 1);
}
