/*
 * Caps glibc's arenas and folds repeated trim requests into one delayed trim on a pool thread.
 */
#include "AllocatorTuning.h"

#include <QCoreApplication>
#include <QThreadPool>
#include <QTimer>

#include <atomic>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

bool pending = false;
std::atomic<int> trims{0};

}  // namespace

void AllocatorTuning::capArenas() {
#if defined(__GLIBC__)
  mallopt(M_ARENA_MAX, kArenas);
#endif
}

void AllocatorTuning::trimSoon() {
  if (pending || !QCoreApplication::instance()) return;
  pending = true;
  QTimer::singleShot(kTrimDelay, QCoreApplication::instance(), [] {
    // Cleared before the trim runs, so a request arriving meanwhile schedules another instead of
    // being lost.
    pending = false;
    QThreadPool::globalInstance()->start([] {
#if defined(__GLIBC__)
      malloc_trim(0);
#endif
      ++trims;
    });
  });
}

int AllocatorTuning::trimCount() { return trims.load(); }
