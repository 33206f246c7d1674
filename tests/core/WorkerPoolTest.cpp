#include "core/WorkerPool.h"

#include <QThread>

#include <gtest/gtest.h>

#include <atomic>

namespace {

// What the application's end does to `pool`: its running work finishes, its queued work is dropped.
void expectDrainedAtTheEnd(QThreadPool& pool) {
  std::atomic<bool> started = false, finished = false, queuedRan = false;
  pool.start([&] {
    started = true;
    QThread::msleep(150);
    finished = true;
  });
  pool.start([&] { queuedRan = true; });
  while (!started) QThread::yieldCurrentThread();
  WorkerPool::drainAll();
  EXPECT_TRUE(finished);
  EXPECT_FALSE(queuedRan);
  EXPECT_EQ(pool.activeThreadCount(), 0);
}

TEST(WorkerPoolTest, TheEndDropsQueuedWorkAndWaitsForRunningWork) {
  QThreadPool& pool = WorkerPool::make(1, QThread::LowPriority);
  EXPECT_EQ(pool.maxThreadCount(), 1);
  expectDrainedAtTheEnd(pool);
}

// A pool another object owns is drained with the others while it is enrolled (a tile provider the
// shared cache keeps past the application's end), and left to its owner once withdrawn.
TEST(WorkerPoolTest, AnEnrolledPoolIsDrainedUntilItIsWithdrawn) {
  QThreadPool pool;
  pool.setMaxThreadCount(1);
  WorkerPool::enrol(pool);
  expectDrainedAtTheEnd(pool);

  WorkerPool::withdraw(pool);
  std::atomic<bool> release = false, running = false;
  pool.start([&] {
    running = true;
    while (!release) QThread::msleep(1);
  });
  while (!running) QThread::yieldCurrentThread();
  WorkerPool::drainAll();  // returns without waiting for the withdrawn pool's work
  EXPECT_EQ(pool.activeThreadCount(), 1);
  release = true;
  pool.waitForDone();
}

}  // namespace
