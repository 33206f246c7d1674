#pragma once

#include "FileEventStream.h"

#include <QElapsedTimer>
#include <QHash>
#include <QSet>
#include <QStringList>

#include <chrono>

class MountTable;
class QSocketNotifier;
class QTimer;

// A file-system event stream over whole folder trees, built from one kernel watch per
// folder. New and moved-in folders get watches as they appear and a moved folder's watches
// follow it; a folder that cannot be watched and an overflowing kernel queue are reported
// with flags that make the reader rescan, so nothing is missed silently. Volumes mounted or
// unmounted inside the trees are reported too. Runs on the thread it was made on.
class InotifyTreeWatcher final : public FileEventStream {
  Q_OBJECT
 public:
  // watchLimit caps the number of folder watches (tests lower it); -1 means no cap of our own.
  InotifyTreeWatcher(const QStringList& roots, std::chrono::milliseconds latency, int watchLimit = -1,
                     QObject* parent = nullptr);
  ~InotifyTreeWatcher() override;

  bool isValid() const { return fd_ >= 0; }
  bool start() override;
  void stop() override;

  int watchCount() const { return static_cast<int>(pathOfWatch_.size()); }

 private:
  void readEvents();
  void handleEvent(int wd, quint32 mask, quint32 cookie, const QByteArray& name,
                   QHash<quint32, QString>& movedAway);
  void watchTree(const QString& top);
  bool addWatch(const QString& dir, bool followLink);
  void forgetTree(const QString& top, bool removeWatches);
  void forgetWatch(int wd);
  void renameTree(const QString& from, const QString& to);
  void syncMounts();
  QStringList mountPointsInTrees() const;
  bool isInTrees(const QString& path) const;
  void report(const QString& path, quint32 flags);
  void scheduleDelivery();
  void deliver();

  QStringList roots_;
  std::chrono::milliseconds latency_;
  int watchLimit_;
  int fd_ = -1;
  bool running_ = false;
  QSocketNotifier* notifier_ = nullptr;
  MountTable* mounts_ = nullptr;
  QTimer* latencyTimer_ = nullptr;
  QHash<int, QString> pathOfWatch_;
  QHash<QString, int> watchOfPath_;
  QSet<QString> mountPoints_;
  QStringList pendingPaths_;
  QList<quint32> pendingFlags_;
  QElapsedTimer sinceDelivery_;
};
