#include "core/AllocatorTuning.h"

#include "EventLoop.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

TEST(AllocatorTuningTest, ABurstOfAskingRunsOneTrimAndTheNextBurstAnother) {
  const int before = AllocatorTuning::trimCount();
  for (int i = 0; i < 50; ++i) AllocatorTuning::trimSoon();
  runFor(AllocatorTuning::kTrimDelay / 2);
  EXPECT_EQ(AllocatorTuning::trimCount(), before);  // not at once: the burst goes on
  ASSERT_TRUE(runUntil([&] { return AllocatorTuning::trimCount() == before + 1; }, AllocatorTuning::kTrimDelay * 2));
  runFor(200ms);
  EXPECT_EQ(AllocatorTuning::trimCount(), before + 1);
  AllocatorTuning::trimSoon();
  EXPECT_TRUE(runUntil([&] { return AllocatorTuning::trimCount() == before + 2; }, AllocatorTuning::kTrimDelay * 2));
}

}  // namespace
