#pragma once

#include <QThread>
#include <QThreadPool>

// Worker pools that live as long as the process. Their work can still be running when the
// program quits, and a worker that decodes or writes while the globals it uses are torn down
// crashes. So when the application object ends, every pool made here drops the work it has not
// started and waits for the work it has; the shared pool finishes all of its own first too.
class WorkerPool {
 public:
  static QThreadPool& make(int maxThreads, QThread::Priority priority = QThread::InheritPriority);

  // A pool another object owns (one that must wait for its own work as it goes), drained with
  // these at the application's end while it is enrolled: an owner kept in a static outlives
  // the application. The owner withdraws it before the pool goes.
  static void enrol(QThreadPool& pool);
  static void withdraw(QThreadPool& pool);

  // What the application's end runs; exposed for tests.
  static void drainAll();
  // No pool made here is running anything: for tests that wait on the work, not on a while.
  static bool allIdle();
};
