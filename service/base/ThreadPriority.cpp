#include "base/ThreadPriority.h"

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>

namespace orvane::ThreadPriority {

namespace {
thread_local bool background = false;
}

bool setNiceness(int niceness) {
  return ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), niceness) == 0;
}

bool runAsBatch() {
  const sched_param param{};
  return ::sched_setscheduler(::gettid(), SCHED_BATCH, &param) == 0;
}

bool isBatch() { return ::sched_getscheduler(::gettid()) == SCHED_BATCH; }

void markBackground() { background = true; }

bool isBackground() { return background; }

int niceness() {
  errno = 0;
  const int value = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()));
  return errno == 0 ? value : 0;
}

}  // namespace orvane::ThreadPriority
