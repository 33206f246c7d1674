/*
 * Feeds frame callback times to the recorder and checks the statistics it returns as a JSON
 * object. All but the last test work on made-up numbers, so their results are exact; the last one
 * runs on a real display link and needs the event loop. Ticks go in as seconds, while the summary
 * speaks in milliseconds.
 */
#include "design/DisplayLink.h"
#include "shell/FrameIntervalRecorder.h"

#include "EventLoop.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>

using namespace std::chrono_literals;

namespace {

// Ticks of a link with 8 ms slots, called at the given times (ms).
QJsonObject summaryOfCalls(const std::vector<double>& callTimesMs, double refreshMs = 8) {
  QWidget view;
  FrameIntervalRecorder recorder(&view);
  // The third argument lies refreshMs after the other two; that gap is the refresh interval the
  // tick announces.
  for (double t : callTimesMs) recorder.onTick(t / 1000, t / 1000, (t + refreshMs) / 1000);
  return recorder.stopAndSummarize();
}

TEST(FrameIntervalRecorder, NothingOrOneCallbackSummarisesAsZeroIntervals) {
  // An interval needs two callbacks. Without one the summary holds this single key and no
  // percentiles or averages.
  const QJsonObject zero{{"callbackIntervals", 0}};
  EXPECT_EQ(summaryOfCalls({}), zero);
  EXPECT_EQ(summaryOfCalls({5}), zero);
}

TEST(FrameIntervalRecorder, AZeroRefreshIntervalOpensNoIntervalButStillSetsTheNextOne) {
  QWidget view;
  FrameIntervalRecorder recorder(&view);
  recorder.onTick(0.000, 0.000, 0.000);  // announces 0: the next interval is skipped
  recorder.onTick(0.010, 0.010, 0.018);
  recorder.onTick(0.030, 0.030, 0.038);
  const QJsonObject s = recorder.stopAndSummarize();
  EXPECT_EQ(s["callbackIntervals"].toInt(), 1);
  // Measured from the second call: 30 - 10 = 20 ms. An interval goes with the refresh interval
  // announced by the tick that opens it, so the first 10 ms, opened with 0, are left out.
  EXPECT_DOUBLE_EQ(s["p50CallbackMs"].toDouble(), 20);
  EXPECT_DOUBLE_EQ(s["medianRefreshIntervalMs"].toDouble(), 8);
}

TEST(FrameIntervalRecorder, LinkSlotsAreHalfAFrameAndAScreenWithoutARateCountsAs60Hz) {
  EXPECT_DOUBLE_EQ(DisplayLink::slotIntervalFor(60), 1.0 / 120);
  EXPECT_DOUBLE_EQ(DisplayLink::slotIntervalFor(120), 1.0 / 240);
  // A rate of 0 gives the 60 Hz slot, about 8.33 ms, instead of a division by zero.
  EXPECT_DOUBLE_EQ(DisplayLink::slotIntervalFor(0), 1.0 / 120);
}

TEST(FrameIntervalRecorder, NearestRankPercentile) {
  EXPECT_EQ(FrameIntervalRecorder::percentile({10, 20, 30, 40}, 0.5), 20);
  // The rank is the fraction times the count, rounded up: 0.95 × 4 = 3.8 takes the fourth value.
  // Nothing is interpolated, so the result is one of the samples.
  EXPECT_EQ(FrameIntervalRecorder::percentile({10, 20, 30, 40}, 0.95), 40);
  EXPECT_EQ(FrameIntervalRecorder::percentile({10, 20, 30, 40}, 0.25), 10);
  EXPECT_EQ(FrameIntervalRecorder::percentile({7}, 0.5), 7);
  EXPECT_EQ(FrameIntervalRecorder::percentile({7}, 1), 7);
  EXPECT_EQ(FrameIntervalRecorder::twoDecimals(33.335), 33.34);
  // Halves round away from zero: -12.5 hundredths become -13.
  EXPECT_EQ(FrameIntervalRecorder::twoDecimals(-0.125), -0.13);
}

TEST(FrameIntervalRecorder, SummaryCountsStallsAndMissedSlotsFromTheRatios) {
  // Refresh interval 10 ms; intervals 14, 15, 26 and 10 ms: ratios 1.4, 1.5, 2.6, 1.0.
  const QJsonObject s = FrameIntervalRecorder::summarize({14, 15, 26, 10}, {10, 10, 10, 10}, {1.4, 1.5, 2.6, 1.0});
  EXPECT_EQ(s.size(), 12);
  EXPECT_EQ(s["callbackIntervals"].toInt(), 4);
  // An interval's misses are its rounded ratio less one, so 1.5 counts one miss and 1.4 none.
  EXPECT_EQ(s["estimatedMissedRefreshSlots"].toInt(), 3);  // 0 + 1 + 2 + 0
  EXPECT_EQ(s["intervalsWithEstimatedMisses"].toInt(), 2);
  // The divisor is the 4 intervals plus the 3 missed slots, not the intervals alone.
  EXPECT_DOUBLE_EQ(s["estimatedMissedRefreshPercent"].toDouble(), 42.86);  // 3 × 100 / 7
  EXPECT_DOUBLE_EQ(s["averageCallbackHz"].toDouble(), 61.54);                // 1000 / 16.25
  // The intervals come unsorted; in order they are 10, 14, 15, 26, and rank 0.5 × 4 = 2 picks 14.
  EXPECT_DOUBLE_EQ(s["p50CallbackMs"].toDouble(), 14);
  EXPECT_DOUBLE_EQ(s["p95CallbackMs"].toDouble(), 26);
  EXPECT_DOUBLE_EQ(s["maxCallbackMs"].toDouble(), 26);
  EXPECT_DOUBLE_EQ(s["p95CallbackToRefreshRatio"].toDouble(), 2.6);
  EXPECT_EQ(s["stallsOver16_7ms"].toInt(), 1);
  EXPECT_EQ(s["stallsOver33_3ms"].toInt(), 0);

  // Two missed slots over four intervals: 33.33 %; stalls are strictly over 16.7 and 33.3.
  const QJsonObject t = FrameIntervalRecorder::summarize({16.7, 16.71, 33.3, 33.31}, {8, 8, 8, 8}, {1, 1, 3, 1});
  EXPECT_DOUBLE_EQ(t["estimatedMissedRefreshPercent"].toDouble(), 33.33);
  // A long stall counts under both limits: 33.31 is in this count and the next.
  EXPECT_EQ(t["stallsOver16_7ms"].toInt(), 3);
  EXPECT_EQ(t["stallsOver33_3ms"].toInt(), 1);
}

TEST(FrameIntervalRecorder, RecordsTheRealLinkUntilStoppedAndNeverAgain) {
  QWidget view;
  FrameIntervalRecorder recorder(&view);
  recorder.start();
  ASSERT_TRUE(runUntil([&] { return recorder.recordedIntervals() >= 5; }));
  const QJsonObject s = recorder.stopAndSummarize();
  EXPECT_GE(s["callbackIntervals"].toInt(), 5);
  DisplayLink link;  // slots of half the screen's frame
  // The tolerance leaves room for rounding to two decimals, which shifts a value by up to 0.005.
  EXPECT_NEAR(s["medianRefreshIntervalMs"].toDouble(), link.slotInterval() * 1000, 0.01);
  recorder.start();                                                    // no link any more
  // A link still running would have called at least twice before this.
  runPastTimer(std::chrono::milliseconds(int(std::ceil(link.slotInterval() * 1000)) * 3));
  // A zero count also shows that the first stop emptied the recorder, or the old intervals would
  // be reported again.
  EXPECT_EQ(recorder.stopAndSummarize(), (QJsonObject{{"callbackIntervals", 0}}));
}

}  // namespace
