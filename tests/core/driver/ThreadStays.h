#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>

#include <chrono>
#include <thread>

// Whether a thread whose name starts so (the kernel keeps 15 characters) is still among the
// process's threads after a while for it to go: Qt starts its threads detached, so one that has
// finished may be listed for a moment longer.
inline bool threadStays(const QByteArray& name) {
  using namespace std::chrono_literals;
  const QDeadlineTimer deadline(10s);
  for (;;) {
    bool listed = false;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
      QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
      listed |= comm.open(QIODevice::ReadOnly) && comm.readAll().startsWith(name);
    }
    if (!listed) return false;
    if (deadline.hasExpired()) return true;
    std::this_thread::sleep_for(10ms);
  }
}
