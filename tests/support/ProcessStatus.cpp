/*
 * Looks up one figure by its line prefix in a /proc status file.
 */
#include "ProcessStatus.h"

#include <QByteArray>
#include <QFile>

long processStatusKiB(const char* field) { return procFileKiB("/proc/self/status", field); }

long procFileKiB(const char* file, const char* field) {
  QFile status(QString::fromLatin1(file));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  // "VmRSS:  1234 kB" leaves "1234 kB", whose first word gives 1234.
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith(field)) return line.mid(int(qstrlen(field))).trimmed().split(' ').front().toLong();
  return -1;
}
