#pragma once

#include <chrono>

// How the process gives back memory that decoded pictures leave behind. Each decoder thread
// gets an allocator arena of its own; a freed picture leaves its pages in that arena, where
// smaller blocks and the next pictures fragment them, and glibc keeps them rather than giving
// them back. Holding → through a session so kept hundreds of megabytes it no longer used. So a
// burst of decoding is followed by a trim that returns the free pages of every arena.
// (Mapping large blocks on their own instead made every step of the loupe slower.) The arenas are
// also capped, so the pages freed by one decoder serve the next.
class AllocatorTuning {
 public:
  // Arenas shared by the threads that allocate at once.
  static constexpr int kArenas = 4;

  // First thing in main(), before threads start.
  static void capArenas();
  // A trim runs this long after the first picture of a burst, and at most this often.
  static constexpr std::chrono::milliseconds kTrimDelay{2000};

  // Main thread: asks for a trim, on a worker thread, kTrimDelay from the first asking.
  static void trimSoon();
  // How many trims have run since the process started.
  static int trimCount();
};
