#pragma once

#include <chrono>
#include <cstddef>

// How the C library's allocator serves this program. Pictures (thumbnails, previews) are large
// blocks made and freed by many threads; by default glibc raises its threshold for serving a
// block from the kernel every time such a block is freed, after which pictures are carved out
// of per-thread heaps that seldom shrink, and the resident size climbs long after the caches
// stopped growing. Fixing the threshold and the number of heaps keeps it flat.
class MallocPolicy {
 public:
  // Blocks at least this large come straight from the kernel and go back to it when freed.
  static constexpr std::size_t kDirectThreshold = 1024 * 1024;
  // Heaps shared by the threads that allocate at once.
  static constexpr int kArenas = 4;

  // Call first thing in main(), before threads start.
  static void apply();
  // From the running event loop on, hands the heaps' free pages back to the system every
  // `interval`, on a worker thread; what a burst of work freed stops counting as resident.
  static void releaseFreePagesEvery(std::chrono::milliseconds interval);
};
