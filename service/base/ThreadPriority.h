#pragma once

namespace orvane {

// Scheduling priority of single threads: Linux keeps a nice value per thread, and threads a
// thread starts take its value. A raised value cannot be lowered again without privilege, so
// only threads made for background work, which end with it, call this.
namespace ThreadPriority {

// The nice value background work runs at.
inline constexpr int kBackground = 10;

// Sets the calling thread's nice value; false when the system refuses.
bool setNiceness(int niceness);
// The calling thread's nice value.
int niceness();

// Runs the calling thread as a batch thread: the same share of the processor as any other at
// its nice value, but a thread that wakes (a request) takes the processor from it at once.
// For a job's own helpers, whose time counts as the user waits for it even on a busy machine.
bool runAsBatch();
// Whether the calling thread runs as a batch thread.
bool isBatch();

// Marks the calling thread as one that does background work (a job, the file watcher's
// queue): what it starts to help it runs as a batch thread, and its writes are not a request
// that the index's writer should make room for.
void markBackground();
bool isBackground();

}  // namespace ThreadPriority

}  // namespace orvane
