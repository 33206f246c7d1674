#include "ServiceKill.h"

#include "index/Database.h"

#include <QFile>
#include <QThread>

#include <csignal>

namespace servicekill {

namespace {

bool standsStill(qint64 pid) {
  QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
  return stat.open(QIODevice::ReadOnly) && stat.readAll().contains(") T ");
}

void stop(qint64 pid) {
  ::kill(static_cast<pid_t>(pid), SIGSTOP);
  for (int wait = 0; wait < 1000 && !standsStill(pid); ++wait) QThread::usleep(100);
}

}  // namespace

bool killAtRecord(qint64 pid, const QString& indexPath, const std::function<bool()>& reached,
                  const std::function<bool()>& then) {
  const auto process = static_cast<pid_t>(pid);
  orvane::Connection lock(indexPath.toStdString(), false);
  // The service may stand still holding the lock itself: then it is let go on and looked at again.
  lock.exec("PRAGMA busy_timeout = 20");
  bool held = false;
  for (int i = 0; i < 40000 && !held; ++i) {
    stop(pid);
    bool at = false;
    try {
      at = reached();
    } catch (const orvane::DatabaseError&) {
    }
    if (at) {
      try {
        lock.exec("BEGIN IMMEDIATE");
        held = true;
      } catch (const orvane::DatabaseError&) {
      }
    }
    ::kill(process, SIGCONT);
    if (!held) QThread::usleep(200 + 300 * (i % 5));
  }
  // Within the service's own wait for the lock, which would otherwise end its write in an error.
  for (int i = 0; held && then && i < 3000 && !then(); ++i) QThread::msleep(1);
  ::kill(process, SIGKILL);
  if (held) lock.exec("ROLLBACK");
  return held;
}

bool killWhenSeen(qint64 pid, const std::function<bool()>& seen) {
  const auto process = static_cast<pid_t>(pid);
  bool at = false;
  for (int i = 0; i < 100000 && !at; ++i) {
    stop(pid);
    try {
      at = seen();
    } catch (const orvane::DatabaseError&) {
    }
    if (!at) {
      ::kill(process, SIGCONT);
      QThread::usleep(100);
    }
  }
  ::kill(process, SIGKILL);  // stopped or not
  return at;
}

}  // namespace servicekill
