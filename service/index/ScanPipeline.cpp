#include "index/ScanPipeline.h"

#include <algorithm>

namespace orvane {

ScanPipeline::ScanPipeline(std::size_t files)
    : files_(files), unread_(new std::atomic<std::uint32_t>[(files + kChunk - 1) / kChunk]) {
  for (std::size_t run = 0; run * kChunk < files; ++run) {
    unread_[run].store(static_cast<std::uint32_t>(std::min(kChunk, files - run * kChunk)));
  }
}

void ScanPipeline::read(std::size_t index) {
  if (unread_[index / kChunk].fetch_sub(1) == 1) {
    // Taken before notifying, so that a writer between its look and its wait cannot miss it.
    std::lock_guard lock(mutex_);
    changed_.notify_all();
  }
}

void ScanPipeline::readingEnded() {
  std::lock_guard lock(mutex_);
  readingEnded_ = true;
  changed_.notify_all();
}

bool ScanPipeline::waitWritten(std::size_t end) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return written_ >= end || writingEnded_; });
  return written_ >= end;
}

bool ScanPipeline::readUpTo(std::size_t end) {
  const std::size_t runs = (std::min(end, files_) + kChunk - 1) / kChunk;
  while (readRuns_ < runs && unread_[readRuns_].load() == 0) ++readRuns_;
  return readRuns_ >= runs;
}

ScanPipeline::Readiness ScanPipeline::waitRead(std::size_t end, std::chrono::milliseconds patience) {
  std::unique_lock lock(mutex_);
  const auto ready = [&] { return readUpTo(end) || readingEnded_; };
  if (patience == std::chrono::milliseconds::max()) {
    changed_.wait(lock, ready);
  } else if (!changed_.wait_for(lock, patience, ready)) {
    return Readiness::late;
  }
  return readUpTo(end) ? Readiness::read : Readiness::ended;
}

void ScanPipeline::written(std::size_t end) {
  std::lock_guard lock(mutex_);
  written_ = std::max(written_, end);
  changed_.notify_all();
}

void ScanPipeline::writingEnded() {
  std::lock_guard lock(mutex_);
  writingEnded_ = true;
  changed_.notify_all();
}

}  // namespace orvane
