#pragma once

#include <QtGlobal>

#include <optional>

// The clock of one walked leg, stepped by frame timestamps (seconds of the media clock; it never
// reads a clock itself). A frame may add at most maxFrameDelta, so a stalled frame slows the leg
// instead of making the figure leap; each start and stop opens a new generation, and a step that
// names an older one is ignored.
class MapTravelerClockStepper {
 public:
  struct StepResult {
    double advancedDelta = 0;
    double progress = 0;
    bool completed = false;
    bool ignored = false;
    bool operator==(const StepResult&) const = default;
  };

  explicit MapTravelerClockStepper(double maxFrameDelta = 0.04);

  quint64 start(double duration, double now);
  void pause();
  void resume(double now);
  void stop();
  StepResult step(double now, quint64 expectedGeneration);

  double maxFrameDelta() const { return maxFrameDelta_; }
  quint64 generation() const { return generation_; }
  double elapsed() const { return elapsed_; }
  double duration() const { return duration_; }
  bool isRunning() const { return isRunning_; }
  bool isPaused() const { return isPaused_; }

 private:
  double progress() const;

  double maxFrameDelta_;
  quint64 generation_ = 0;
  double elapsed_ = 0;
  double duration_ = 0;
  bool isRunning_ = false;
  bool isPaused_ = false;
  std::optional<double> lastTimestamp_;
};
