#include "core/WorkerPool.h"

#include <QThread>

#include <gtest/gtest.h>

#include <atomic>

namespace {

TEST(WorkerPoolTest, TheEndDropsQueuedWorkAndWaitsForRunningWork) {
  QThreadPool& pool = WorkerPool::make(1, QThread::LowPriority);
  EXPECT_EQ(pool.maxThreadCount(), 1);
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

}  // namespace
