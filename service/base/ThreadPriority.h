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

}  // namespace ThreadPriority

}  // namespace orvane
