#pragma once

#include <chrono>

// How the process gives back memory that decoded pictures leave behind. Each decoder thread
// gets an allocator arena of its own; a freed picture leaves its pages in that arena, where
// smaller blocks and the next pictures fragment them, and glibc keeps them rather than giving
// them back. Holding → through a session so kept hundreds of megabytes it no longer used. So
// large blocks are mapped on their own, and a burst of decoding is followed by a trim that
// returns the free pages of every arena.
class AllocatorTuning {
 public:
  // Blocks from this size on (a 2600-pixel picture is 18 MB) are mapped on their own and
  // unmapped when freed; smaller ones, such as the temporary pictures of painting, stay in the arenas.
  static constexpr int kMapThresholdBytes = 4 * 1024 * 1024;
  // A trim runs this long after the first picture of a burst, and at most this often.
  static constexpr std::chrono::milliseconds kTrimDelay{2000};

  // Fixes the threshold; call first thing in main, before any thread starts.
  static void apply();
  // Main thread: asks for a trim, on a worker thread, kTrimDelay from the first asking.
  static void trimSoon();
  // How many trims have run since the process started.
  static int trimCount();
};
