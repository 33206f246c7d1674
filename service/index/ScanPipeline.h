#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

namespace orvane {

// The files of one indexing call, read on several threads and written by one, in the order
// they were listed. The writer waits only for the files it is about to write, not for a
// whole batch to be read; the readers wait for the writer only to bound what is held in
// memory. Either side may end early (a stop, an error): the other stops waiting.
class ScanPipeline {
 public:
  // Files are reported read in runs of this many.
  static constexpr std::size_t kChunk = 512;

  explicit ScanPipeline(std::size_t files);

  // Reader side.
  void read(std::size_t index);  // file index has been read
  void readingEnded();           // no more files will be read
  // Waits until files [0, end) are written; false when the writing ended first.
  bool waitWritten(std::size_t end);
  // Whether the writing has ended: reading on is of no use.
  bool writingHasEnded() const { return writingEnded_.load(); }

  // Writer side.
  enum class Readiness { read, late, ended };
  // Waits until files [0, end) are read (read), at most patience (late); ended when the reading
  // ended first.
  Readiness waitRead(std::size_t end, std::chrono::milliseconds patience = std::chrono::milliseconds::max());
  void written(std::size_t end);  // files [0, end) are written
  void writingEnded();            // no more files will be written

 private:
  bool readUpTo(std::size_t end);  // with mutex_ held

  std::size_t files_;
  std::unique_ptr<std::atomic<std::uint32_t>[]> unread_;  // per run of kChunk files
  std::size_t readRuns_ = 0;  // runs known to be read completely, from the first
  std::size_t written_ = 0;
  bool readingEnded_ = false;
  std::atomic<bool> writingEnded_{false};
  std::mutex mutex_;
  std::condition_variable changed_;
};

}  // namespace orvane
