#pragma once

#include <QJsonObject>
#include <QObject>

#include <memory>
#include <optional>
#include <vector>

class DisplayLink;
class QWidget;

// Samples how regularly the main thread delivers display-link callbacks while something is
// animated, and condenses the samples into a summary. Use once: start(), let the event loop
// run, stopAndSummarize(). Measures main-thread scheduling, not presented frames.
class FrameIntervalRecorder : public QObject {
  Q_OBJECT
 public:
  // The recorder's display link, paused; `view` is what it measures (the link follows the
  // screen of the program, one display here).
  explicit FrameIntervalRecorder(QWidget* view);
  ~FrameIntervalRecorder() override;

  void start();
  // One display-link callback: `now` is the monotonic time of the call, `timestamp` and
  // `targetTimestamp` the link's current and next slot, all in seconds.
  void onTick(double now, double timestamp, double targetTimestamp);
  // Ends the recording for good and summarises it.
  QJsonObject stopAndSummarize();
  // The callback intervals recorded so far.
  std::size_t recordedIntervals() const { return callbackIntervalsMs_.size(); }

  // Nearest rank: values ascending and not empty, p in (0, 1].
  static double percentile(const std::vector<double>& values, double p);
  // x to two decimals, half away from zero.
  static double twoDecimals(double x);
  // The summary of recorded intervals (all three lists of one length).
  static QJsonObject summarize(const std::vector<double>& callbackIntervalsMs, const std::vector<double>& refreshIntervalsMs,
                               const std::vector<double>& ratios);

 private:
  std::unique_ptr<DisplayLink> link_;
  std::optional<double> lastCallbackTime_;
  std::optional<double> lastRefreshInterval_;
  std::vector<double> callbackIntervalsMs_;
  std::vector<double> refreshIntervalsMs_;
  std::vector<double> callbackToRefreshRatios_;
};
