#include "MallocPolicy.h"

#include <QCoreApplication>
#include <QThreadPool>
#include <QTimer>

#include <malloc.h>

void MallocPolicy::apply() {
#ifdef __GLIBC__
  mallopt(M_MMAP_THRESHOLD, int(kDirectThreshold));
  mallopt(M_ARENA_MAX, kArenas);
#endif
}

void MallocPolicy::releaseFreePagesEvery(std::chrono::milliseconds interval) {
#ifdef __GLIBC__
  auto* timer = new QTimer(QCoreApplication::instance());
  timer->setInterval(interval);
  QObject::connect(timer, &QTimer::timeout, [] { QThreadPool::globalInstance()->start([] { malloc_trim(0); }); });
  timer->start();
#else
  (void)interval;
#endif
}
