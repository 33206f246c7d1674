#include "MountTable.h"

#include <QElapsedTimer>
#include <QFile>
#include <QMutex>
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

QByteArray readMountInfo() {
  QFile file(QString::fromLatin1(kMountInfo));
  // The file is generated on read and reports no size; read it whole before splitting.
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool isNetworkType(const QByteArray& type) {
  static const QByteArrayList kTypes = {"nfs",  "nfs4",  "cifs",  "smb3", "smbfs", "ncpfs", "afs",
                                        "ceph", "glusterfs", "9p", "davfs", "lustre", "gpfs"};
  // "fuse.<program>": sshfs, rclone, gvfs and the like. ("fuseblk" is a local disk.)
  return kTypes.contains(type) || type.startsWith("fuse.");
}

// Where desktops mount drives and cards that come and go.
bool isRemovableMediaPoint(const QByteArray& point) {
  return point.startsWith("/media/") || point.startsWith("/run/media/") || point.startsWith("/mnt/");
}

// A whole file system of the user's: not a folder bound from another file system, not the
// system's root file system bound again, not a kernel file system, and not a read-only memory
// file system (what a sandbox puts under /mnt in place of a system folder).
bool isWholeUserFileSystem(const QList<QByteArray>& fields, const QByteArray& type, const QByteArray& rootDevice) {
  static const QByteArrayList kKernel = {"proc",    "sysfs",   "devtmpfs", "devpts",     "cgroup",
                                         "cgroup2", "debugfs", "tracefs",  "securityfs", "pstore",
                                         "bpf",     "configfs", "mqueue",  "hugetlbfs",  "nsfs",
                                         "autofs",  "efivarfs", "binfmt_misc", "fusectl"};
  static const QByteArrayList kMemory = {"tmpfs", "ramfs", "overlay"};
  if (fields[3] != "/" || (!rootDevice.isEmpty() && fields[2] == rootDevice) || kKernel.contains(type)) return false;
  const bool readOnly = fields[5].split(',').contains("ro");
  return !(readOnly && kMemory.contains(type));
}

struct CachedTable {
  QList<QByteArray> network;
  QList<QByteArray> external;
};

// Mounts come and go seldom; the table is re-read when the copy is older than a couple of
// seconds.
CachedTable cachedTable() {
  static QMutex mutex;
  static QElapsedTimer age;
  static CachedTable table;
  const QMutexLocker lock(&mutex);
  constexpr qint64 kMaxAgeMs = 2000;
  if (!age.isValid() || age.elapsed() > kMaxAgeMs) {
    const QByteArray info = readMountInfo();
    table = {MountTable::networkMountPoints(info), MountTable::externalMountPoints(info)};
    age.start();
  }
  return table;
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

QByteArray MountTable::fileSystemOf(const QByteArray& line) {
  // After the optional fields, a lone "-", then the type.
  const QList<QByteArray> fields = line.split(' ');
  const qsizetype separator = fields.indexOf(QByteArrayLiteral("-"), 6);
  return separator > 0 && separator + 1 < fields.size() ? unescape(fields[separator + 1]) : QByteArray();
}

QList<QByteArray> MountTable::networkMountPoints(const QByteArray& mountInfo) {
  QList<QByteArray> points;
  for (const QByteArray& line : mountInfo.split('\n')) {
    const QList<QByteArray> fields = line.split(' ');
    if (fields.size() < 5 || fields[4].isEmpty() || !isNetworkType(fileSystemOf(line))) continue;
    points.append(unescape(fields[4]));
  }
  return points;
}

bool MountTable::liesUnder(const QByteArray& path, const QList<QByteArray>& mountPoints) {
  for (const QByteArray& point : mountPoints) {
    if (point == "/" || path == point || (path.startsWith(point) && path.at(point.size()) == '/')) return true;
  }
  return false;
}

QList<QByteArray> MountTable::externalMountPoints(const QByteArray& mountInfo) {
  QList<QByteArray> points = networkMountPoints(mountInfo);
  for (const QString& volume : userVolumePoints(mountInfo)) {
    const QByteArray point = QFile::encodeName(volume);
    if (!points.contains(point)) points.append(point);
  }
  return points;
}

QStringList MountTable::userVolumePoints(const QByteArray& mountInfo) {
  const QList<QByteArray> lines = mountInfo.split('\n');
  QByteArray rootDevice;
  for (const QByteArray& line : lines) {
    const QList<QByteArray> fields = line.split(' ');
    if (fields.size() > 4 && fields[4] == "/") rootDevice = fields[2];
  }
  QStringList points;
  for (const QByteArray& line : lines) {
    const QList<QByteArray> fields = line.split(' ');
    const QByteArray type = fileSystemOf(line);
    if (fields.size() < 6 || type.isEmpty()) continue;
    const QByteArray point = unescape(fields[4]);
    if (!isRemovableMediaPoint(point)) continue;
    // A later mount on the same point hides the earlier one.
    const QString name = QFile::decodeName(point);
    points.removeAll(name);
    if (isWholeUserFileSystem(fields, type, rootDevice)) points.append(name);
  }
  return points;
}

QStringList MountTable::userVolumePoints() { return userVolumePoints(readMountInfo()); }

bool MountTable::isOnNetworkFileSystem(const QByteArray& path) {
  return liesUnder(path, cachedTable().network);
}

QByteArray MountTable::externalMountPointOf(const QByteArray& path) {
  QByteArray deepest;
  for (const QByteArray& point : cachedTable().external) {
    if (point != "/" && point.size() > deepest.size() && liesUnder(path, {point})) deepest = point;
  }
  return deepest;
}

QStringList MountTable::mountPoints() {
  const QByteArray all = readMountInfo();
  QStringList points;
  for (const QByteArray& line : all.split('\n')) {
    const QString point = mountPointOf(line);
    if (!point.isEmpty()) points.append(point);
  }
  return points;
}
