#pragma once

#include <QList>
#include <QObject>
#include <QStringList>

// One running stream of file-system events for a set of folder trees. Events arrive in
// callbacks of paths with one flag word each; the flags below are the ones readers act on.
class FileEventStream : public QObject {
  Q_OBJECT
 public:
  enum Flag : quint32 {
    MustScanSubDirs = 0x1,  // the folder changed in ways not reported one by one
    UserDropped = 0x2,
    KernelDropped = 0x4,    // events were lost
    Mount = 0x40,           // a volume was mounted at the path
    Unmount = 0x80,         // the volume at the path went away
    ItemIsDir = 0x20000,
  };

  using QObject::QObject;
  ~FileEventStream() override = default;

  // Begins delivering; false when the stream cannot run.
  virtual bool start() = 0;
  virtual void stop() = 0;

 signals:
  void eventsArrived(const QStringList& paths, const QList<quint32>& flags);
};
