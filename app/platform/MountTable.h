#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QSocketNotifier;

// The mount points of this process's mount namespace, and a signal when they change.
class MountTable : public QObject {
  Q_OBJECT
 public:
  explicit MountTable(QObject* parent = nullptr);
  ~MountTable() override;

  // Mount points in table order (escapes such as "\040" decoded).
  static QStringList mountPoints();
  // The mount-point field of one line of a mountinfo file; empty when malformed.
  static QString mountPointOf(const QByteArray& line);
  // The file-system type of one line ("ext4", "nfs4", "fuse.sshfs"); empty when malformed.
  static QByteArray fileSystemOf(const QByteArray& line);

  // Whether `path` lies on a file system served over the network or by a user-space program
  // (NFS, SMB, sshfs, …), whose stat can hang for as long as the server does not answer.
  // Read from a copy of the table at most a couple of seconds old; callable from any thread.
  static bool isOnNetworkFileSystem(const QByteArray& path);
  // The same, against the mount points of such file systems in a given mountinfo text.
  static QList<QByteArray> networkMountPoints(const QByteArray& mountInfo);
  static bool liesUnder(const QByteArray& path, const QList<QByteArray>& mountPoints);

  // The mount point of the volume that can go away under `path` (a network share, or a
  // drive or card mounted under /media, /run/media or /mnt), the deepest when nested; empty
  // when the path lies on none. Same copy of the table, any thread.
  static QByteArray externalMountPointOf(const QByteArray& path);
  // The mount points of such volumes in a given mountinfo text.
  static QList<QByteArray> externalMountPoints(const QByteArray& mountInfo);
  // The user's volumes: whole file systems mounted below /media, /run/media or /mnt, in table
  // order; a bound system folder or a sandbox's read-only tmpfs there is none.
  static QStringList userVolumePoints();
  static QStringList userVolumePoints(const QByteArray& mountInfo);

 signals:
  void changed();

 private:
  int fd_ = -1;
  QSocketNotifier* notifier_ = nullptr;
};
