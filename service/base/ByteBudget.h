#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace orvane {

// Bounds the bytes of whole files that threads hold in memory at once (a rewrite holds a file
// two or three times over): a thread waits while the others hold too much, and a file larger
// than the whole budget waits to run alone. Eight large scans at once would otherwise take
// the service down.
class ByteBudget {
 public:
  explicit ByteBudget(std::uint64_t limit) : limit_(limit) {}
  ByteBudget(const ByteBudget&) = delete;
  ByteBudget& operator=(const ByteBudget&) = delete;

  // The service's one budget for files read whole.
  static ByteBudget& wholeFiles();

  class Hold {
   public:
    Hold(ByteBudget& budget, std::uint64_t bytes) : budget_(&budget), bytes_(bytes) {}
    Hold(Hold&& other) noexcept : budget_(other.budget_), bytes_(other.bytes_) { other.budget_ = nullptr; }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
    Hold& operator=(Hold&&) = delete;
    ~Hold() {
      if (budget_) budget_->give(bytes_);
    }

   private:
    ByteBudget* budget_;
    std::uint64_t bytes_;
  };

  // Waits until `bytes` fit beside what the others hold (or nothing else is held).
  [[nodiscard]] Hold take(std::uint64_t bytes);
  std::uint64_t held() const;
  // Threads waiting in take() for room.
  int waiting() const;

 private:
  void give(std::uint64_t bytes);

  const std::uint64_t limit_;
  mutable std::mutex mutex_;
  std::condition_variable freed_;
  std::uint64_t used_ = 0;
  int waiting_ = 0;
};

}  // namespace orvane
