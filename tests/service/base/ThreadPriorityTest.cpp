#include "base/ThreadPriority.h"
#include "media/ThumbnailRenderer.h"
#include "media/ThumbnailWorkerPool.h"

#include <gtest/gtest.h>

#include <thread>

using namespace orvane;
using namespace std::chrono_literals;

namespace {

TEST(ThreadPriority, ABackgroundThreadAndTheThreadsItStartsRunNiceAndNoOtherDoes) {
  const int own = ThreadPriority::niceness();
  int worker = 0, child = 0;
  std::thread([&] {
    ASSERT_TRUE(ThreadPriority::setNiceness(ThreadPriority::kBackground));
    worker = ThreadPriority::niceness();
    std::thread([&] { child = ThreadPriority::niceness(); }).join();
  }).join();
  EXPECT_EQ(worker, ThreadPriority::kBackground);
  EXPECT_EQ(child, ThreadPriority::kBackground);
  EXPECT_EQ(ThreadPriority::niceness(), own);

  // A background pool's renderers run nice; a pool's by default as the process does.
  ThumbnailRenderer::initialise();
  ThumbnailWorkerPool background(1, 4, 5s, ThreadPriority::kBackground), normal(1, 4, 5s);
  EXPECT_EQ(background.submit([] { return ThreadPriority::niceness(); })->waitFor(5s), ThreadPriority::kBackground);
  EXPECT_EQ(normal.submit([] { return ThreadPriority::niceness(); })->waitFor(5s), own);
}

// A batch thread keeps its nice value, and what it starts runs as batch threads too.
TEST(ThreadPriority, ABatchThreadAndTheThreadsItStartsRunAsBatchAndNoOtherDoes) {
  bool worker = false, child = false;
  int workerNice = -1;
  std::thread([&] {
    ASSERT_TRUE(ThreadPriority::runAsBatch());
    worker = ThreadPriority::isBatch();
    workerNice = ThreadPriority::niceness();
    std::thread([&] { child = ThreadPriority::isBatch(); }).join();
  }).join();
  EXPECT_TRUE(worker);
  EXPECT_TRUE(child);
  EXPECT_EQ(workerNice, ThreadPriority::niceness());
  EXPECT_FALSE(ThreadPriority::isBatch());
}

}  // namespace
