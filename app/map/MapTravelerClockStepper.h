#pragma once

#include <cstdint>
#include <optional>

// The clock of one timed leg, advanced by frame timestamps. Every start and stop gives a new
// generation, so frames still queued for an old leg are ignored; one frame adds at most
// maxFrameDelta, so a stalled frame slows the leg down instead of making it jump.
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

  std::uint64_t start(double duration, double now);
  void pause();
  void resume(double now);
  void stop();
  StepResult step(double now, std::uint64_t expectedGeneration);

  double maxFrameDelta() const { return maxFrameDelta_; }
  std::uint64_t generation() const { return generation_; }
  double elapsed() const { return elapsed_; }
  double duration() const { return duration_; }
  bool isRunning() const { return running_; }
  bool isPaused() const { return paused_; }

 private:
  double progress() const;

  double maxFrameDelta_;
  std::uint64_t generation_ = 0;
  double elapsed_ = 0;
  double duration_ = 0;
  bool running_ = false;
  bool paused_ = false;
  std::optional<double> lastTimestamp_;
};
