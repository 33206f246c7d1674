#pragma once

#include <httplib.h>

#include <QProcess>
#include <QString>

#include <memory>

// A real orvane-core whose data folder lies on a tmpfs of the given size, mounted in a user
// and mount namespace of its own (unshare -rm), so a test can fill that disk and free it
// again without any privilege. The test reaches the folder through /proc/<pid>/root.
class SmallDiskService {
 public:
  SmallDiskService(QString dataDir, int megabytes);
  ~SmallDiskService();
  SmallDiskService(const SmallDiskService&) = delete;
  SmallDiskService& operator=(const SmallDiskService&) = delete;

  // Whether this machine lets a process make such a namespace.
  static bool available();
  // Starts and waits until the service answers.
  bool start();
  // All it has written so far.
  QString output();

  std::unique_ptr<httplib::Client> client() const;
  // A file of the data folder as the test reaches it.
  QString dataPath(const QString& name) const;
  // Fills the disk up to `leave` bytes; freeDisk() takes the filler away.
  bool fillDisk(qint64 leave);
  void freeDisk();

 private:
  QString dataDir_;
  int megabytes_;
  int port_ = 0;
  QProcess process_;
  QByteArray log_;
};
