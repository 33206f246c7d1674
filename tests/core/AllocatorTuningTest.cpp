#include "core/AllocatorTuning.h"

#include "EventLoop.h"

#include <QThreadPool>
#include <QTimer>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

TEST(AllocatorTuningTest, ABurstOfAskingRunsOneTrimAndTheNextBurstAnother) {
  const int before = AllocatorTuning::trimCount();
  for (int i = 0; i < 50; ++i) AllocatorTuning::trimSoon();
  // Due after every timer the burst could have started.
  QObject marker;
  bool burstDue = false;
  QTimer::singleShot(AllocatorTuning::kTrimDelay, &marker, [&] { burstDue = true; });
  runPastTimer(AllocatorTuning::kTrimDelay / 2);
  QThreadPool::globalInstance()->waitForDone();
  EXPECT_EQ(AllocatorTuning::trimCount(), before);  // not at once: the burst goes on
  ASSERT_TRUE(runUntil([&] { return burstDue; }, AllocatorTuning::kTrimDelay * 2));
  QThreadPool::globalInstance()->waitForDone();
  EXPECT_EQ(AllocatorTuning::trimCount(), before + 1);
  AllocatorTuning::trimSoon();
  EXPECT_TRUE(runUntil([&] { return AllocatorTuning::trimCount() == before + 2; }, AllocatorTuning::kTrimDelay * 2));
}

}  // namespace
