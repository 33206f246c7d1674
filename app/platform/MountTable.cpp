#include "MountTable.h"

#include <QFile>
#include <QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr const char* kMountInfo = "/proc/self/mountinfo";

// mountinfo writes space, tab, newline and backslash as three octal digits after a backslash.
QByteArray unescape(const QByteArray& field) {
  QByteArray out;
  out.reserve(field.size());
  for (int i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size()) {
      const QByteArray digits = field.mid(i + 1, 3);
      bool ok = false;
      const int code = digits.toInt(&ok, 8);
      if (ok) {
        out += static_cast<char>(code);
        i += 3;
        continue;
      }
    }
    out += field[i];
  }
  return out;
}

}  // namespace

MountTable::MountTable(QObject* parent) : QObject(parent) {
  // The kernel flags the file with POLLPRI whenever the table changes; Qt reports that as
  // an exception condition.
  fd_ = ::open(kMountInfo, O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) return;
  notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Exception, this);
  connect(notifier_, &QSocketNotifier::activated, this, [this] {
    // Reading the file to its end re-arms the notification.
    char buffer[4096];
    ::lseek(fd_, 0, SEEK_SET);
    while (::read(fd_, buffer, sizeof buffer) > 0) {
    }
    emit changed();
  });
  char buffer[4096];
  while (::read(fd_, buffer, sizeof buffer) > 0) {
  }
}

MountTable::~MountTable() {
  delete notifier_;
  if (fd_ >= 0) ::close(fd_);
}

QString MountTable::mountPointOf(const QByteArray& line) {
  // "36 35 98:0 /mnt1 /mnt/parent rw,noatime master:1 - ext3 /dev/root rw": field 5.
  const QList<QByteArray> fields = line.split(' ');
  if (fields.size() < 5 || fields[4].isEmpty()) return {};
  return QFile::decodeName(unescape(fields[4]));
}

QStringList MountTable::mountPoints() {
  QFile file(QString::fromLatin1(kMountInfo));
  if (!file.open(QIODevice::ReadOnly)) return {};
  // The file is generated on read and reports no size; read it whole before splitting.
  const QByteArray all = file.readAll();
  QStringList points;
  for (const QByteArray& line : all.split('\n')) {
    const QString point = mountPointOf(line);
    if (!point.isEmpty()) points.append(point);
  }
  return points;
}
