#include "core/WorkerPool.h"

#include <QCoreApplication>
#include <QMutex>

#include <algorithm>
#include <vector>

namespace {

QMutex& poolsMutex() {
  static QMutex mutex;
  return mutex;
}

// Never destroyed, as the pools are not: work may still be handed to them while the program ends.
std::vector<QThreadPool*>& pools() {
  static auto* list = new std::vector<QThreadPool*>;
  return *list;
}

}  // namespace

QThreadPool& WorkerPool::make(int maxThreads, QThread::Priority priority) {
  auto* pool = new QThreadPool;
  pool->setMaxThreadCount(maxThreads);
  pool->setThreadPriority(priority);
  enrol(*pool);
  return *pool;
}

void WorkerPool::enrol(QThreadPool& pool) {
  static const bool drainsAtEnd = [] {
    qAddPostRoutine(&WorkerPool::drainAll);
    return true;
  }();
  Q_UNUSED(drainsAtEnd);
  const QMutexLocker lock(&poolsMutex());
  pools().push_back(&pool);
}

void WorkerPool::withdraw(QThreadPool& pool) {
  const QMutexLocker lock(&poolsMutex());
  std::erase(pools(), &pool);
}

void WorkerPool::drainAll() {
  std::vector<QThreadPool*> snapshot;
  {
    const QMutexLocker lock(&poolsMutex());
    snapshot = pools();
  }
  for (QThreadPool* pool : snapshot) pool->clear();
  for (QThreadPool* pool : snapshot) pool->waitForDone();
  // The shared pool's work is finished, not dropped (a cache still being written), but before
  // the application's globals go too: Qt would wait for it only after them.
  QThreadPool::globalInstance()->waitForDone();
}

bool WorkerPool::allIdle() {
  const QMutexLocker lock(&poolsMutex());
  for (const QThreadPool* pool : pools()) {
    if (pool->activeThreadCount() > 0) return false;
  }
  return true;
}
