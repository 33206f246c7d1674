/*
 * Each display-link tick is stamped with the steady clock and set against the tick before it: the
 * time between them, the refresh interval that earlier tick announced and the ratio of the two go
 * into three lists of equal length. start() empties the lists and resumes the link, ticks then
 * arrive through the event loop, and stopAndSummarize() destroys the link and condenses the lists
 * into JSON.
 */
#include "FrameIntervalRecorder.h"

#include "design/DisplayLink.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numeric>

namespace {
double monotonicSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
}  // namespace

FrameIntervalRecorder::FrameIntervalRecorder(QWidget*) : link_(std::make_unique<DisplayLink>()) {
  connect(link_.get(), &DisplayLink::tick, this,
          [this](double timestamp, double target) { onTick(monotonicSeconds(), timestamp, target); });
}

FrameIntervalRecorder::~FrameIntervalRecorder() = default;

void FrameIntervalRecorder::start() {
  callbackIntervalsMs_.clear();
  refreshIntervalsMs_.clear();
  callbackToRefreshRatios_.clear();
  lastCallbackTime_.reset();
  lastRefreshInterval_.reset();
  if (link_) link_->resume();
}

void FrameIntervalRecorder::onTick(double now, double timestamp, double targetTimestamp) {
  // The first tick after start() only sets the baseline, so n ticks give at most n - 1 intervals.
  // A previous refresh interval of zero or less adds no sample, which keeps the ratio finite.
  if (lastCallbackTime_ && lastRefreshInterval_ && *lastRefreshInterval_ > 0) {
    const double interval = now - *lastCallbackTime_;
    callbackIntervalsMs_.push_back(interval * 1000);
    refreshIntervalsMs_.push_back(*lastRefreshInterval_ * 1000);
    callbackToRefreshRatios_.push_back(interval / *lastRefreshInterval_);
  }
  lastCallbackTime_ = now;
  // Kept for the next tick, so an interval is judged by the slot length announced as it began.
  lastRefreshInterval_ = targetTimestamp - timestamp;
}

QJsonObject FrameIntervalRecorder::stopAndSummarize() {
  link_.reset();
  return summarize(callbackIntervalsMs_, refreshIntervalsMs_, callbackToRefreshRatios_);
}

double FrameIntervalRecorder::percentile(const std::vector<double>& values, double p) {
  // Ten values at p 0.95 give ceil(9.5) - 1 = 9, the last one; at p 0.5 they give index 4, the
  // fifth.
  const auto index = static_cast<size_t>(std::ceil(double(values.size()) * p)) - 1;
  return values[std::min(index, values.size() - 1)];
}

double FrameIntervalRecorder::twoDecimals(double x) { return std::round(x * 100) / 100; }

QJsonObject FrameIntervalRecorder::summarize(const std::vector<double>& callbackIntervalsMs,
                                             const std::vector<double>& refreshIntervalsMs,
                                             const std::vector<double>& ratios) {
  const auto n = qint64(callbackIntervalsMs.size());
  // percentile(), back() and the mean below all need at least one value.
  if (n == 0) return {{QStringLiteral("callbackIntervals"), 0}};
  auto ascending = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v;
  };
  const auto callbacks = ascending(callbackIntervalsMs);
  const auto refresh = ascending(refreshIntervalsMs);
  const auto sortedRatios = ascending(ratios);
  const double mean = std::accumulate(callbackIntervalsMs.begin(), callbackIntervalsMs.end(), 0.0) / double(n);
  qint64 missed = 0;
  qint64 intervalsWithMisses = 0;
  for (double ratio : ratios) {
    // A ratio near 1 is on time: 1.4 rounds to 1 and counts 0 missed slots, 2.6 rounds to 3 and
    // counts 2. With 8 intervals and 2 missed slots the percentage is 2 * 100 / (2 + 8) = 20.
    const auto m = std::max<qint64>(qint64(std::round(ratio)) - 1, 0);
    missed += m;
    if (m > 0) ++intervalsWithMisses;
  }
  const auto over = [&](double limit) {
    return qint64(std::count_if(callbacks.begin(), callbacks.end(), [limit](double v) { return v > limit; }));
  };
  return {
      {QStringLiteral("callbackIntervals"), n},
      {QStringLiteral("averageCallbackHz"), twoDecimals(1000 / mean)},
      {QStringLiteral("p50CallbackMs"), twoDecimals(percentile(callbacks, 0.5))},
      {QStringLiteral("p95CallbackMs"), twoDecimals(percentile(callbacks, 0.95))},
      {QStringLiteral("maxCallbackMs"), twoDecimals(callbacks.back())},
      {QStringLiteral("stallsOver16_7ms"), over(16.7)},
      {QStringLiteral("stallsOver33_3ms"), over(33.3)},
      {QStringLiteral("medianRefreshIntervalMs"), twoDecimals(percentile(refresh, 0.5))},
      {QStringLiteral("p95CallbackToRefreshRatio"), twoDecimals(percentile(sortedRatios, 0.95))},
      {QStringLiteral("estimatedMissedRefreshSlots"), missed},
      {QStringLiteral("intervalsWithEstimatedMisses"), intervalsWithMisses},
      {QStringLiteral("estimatedMissedRefreshPercent"), twoDecimals(double(missed) * 100 / double(missed + n))},
  };
}
