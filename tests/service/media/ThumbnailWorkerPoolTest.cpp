#include "media/ThumbnailWorkerPool.h"

#include "media/ThumbnailRenderer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using orvane::ThumbnailWorkerPool;
using namespace std::chrono_literals;

// Its threads end as libvips threads do.
class ThumbnailWorkerPoolTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { orvane::ThumbnailRenderer::initialise(); }
};

TEST_F(ThumbnailWorkerPoolTest, ARenderThatOverrunsIsGivenUpAndItsThreadReplaced) {
  ThumbnailWorkerPool pool(1, 16, 100ms);
  std::atomic<bool> release{false};
  // A decoder that does not notice any deadline.
  auto stuck = pool.submit([&] {
    while (!release) std::this_thread::sleep_for(5ms);
    return 1;
  });
  ASSERT_TRUE(stuck);
  EXPECT_FALSE(stuck->waitFor(300ms));

  // The next work runs on the fresh thread, long before the stuck one ends.
  auto next = pool.submit([] { return 2; });
  ASSERT_TRUE(next);
  EXPECT_EQ(next->waitFor(2s), 2);
  EXPECT_EQ(pool.abandonedRunning(), 1u);

  release = true;
  for (int i = 0; i < 200 && pool.abandonedRunning() > 0; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(pool.abandonedRunning(), 0u);
}

TEST_F(ThumbnailWorkerPoolTest, WithdrawnWorkDoesNotRunAndAFullQueueRefuses) {
  ThumbnailWorkerPool pool(1, 2, 10s);
  std::atomic<bool> release{false};
  std::atomic<int> ran{0};
  auto busy = pool.submit([&] {
    while (!release) std::this_thread::sleep_for(5ms);
    return 0;
  });
  auto waiting = pool.submit([&] { return ++ran; });
  ASSERT_TRUE(busy && waiting);
  EXPECT_FALSE(waiting->waitFor(50ms));  // withdrawn while it waits
  auto after = pool.submit([&] { return ++ran; });
  ASSERT_TRUE(after);
  EXPECT_FALSE(pool.submit([&] { return ++ran; })) << "the queue holds two";
  release = true;
  // One thread takes the queue in order: the work after the withdrawn one counts first.
  EXPECT_EQ(after->waitFor(10s), 1);
  EXPECT_EQ(ran.load(), 1);
}

TEST_F(ThumbnailWorkerPoolTest, WorkNoLongerWantedWhenItsTurnComesIsDroppedAndItsWaiterFreed) {
  ThumbnailWorkerPool pool(1, 4, 10s);
  std::atomic<bool> release{false};
  std::atomic<bool> askerGone{false};
  std::atomic<int> ran{0};
  auto busy = pool.submit([&] {
    while (!release) std::this_thread::sleep_for(5ms);
    return 0;
  });
  auto gone = pool.submit([&] { return ++ran; }, [&] { return !askerGone.load(); });
  auto kept = pool.submit([&] { return ++ran; }, [] { return true; });
  ASSERT_TRUE(busy && gone && kept);
  askerGone = true;  // while it waits its turn
  release = true;
  // Its waiter hears that nothing comes, not at its time limit: with an hour to wait, only
  // the dropped work can end the wait within the test's own time limit.
  EXPECT_FALSE(gone->waitFor(std::chrono::hours(1)));
  EXPECT_EQ(kept->waitFor(10s), 1) << "the next work runs; the dropped one never did";
}
