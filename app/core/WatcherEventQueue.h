#pragma once

#include "Clock.h"
#include "WatcherEventFilter.h"

#include <QJsonObject>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QUrl>

#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

class FileEventSource;
class FileEventStream;
class NativeFileWatcher;

// The event side of the file watcher: one serial queue (the thread this object lives on)
// that owns the event stream and the buffer of changes, debounces bursts and sends the
// changes to the service in bounded batches. Every method runs on that thread.
class WatcherEventQueue : public QObject {
  Q_OBJECT
 public:
  static constexpr std::chrono::milliseconds kStreamLatency{750};
  static constexpr std::chrono::milliseconds kDebounce{1150};
  static constexpr std::chrono::milliseconds kBurstDebounce{150};
  static constexpr std::chrono::milliseconds kBurstLength{2800};
  static constexpr std::chrono::milliseconds kRetryPause{1000};
  static constexpr std::chrono::milliseconds kRequeueDelay{2000};
  static constexpr std::chrono::milliseconds kRequestTimeout{12000};
  static constexpr int kMaxFlushPaths = 4000;
  static constexpr int kMaxFlushFolders = 200;
  static constexpr int kBatchPaths = 400;
  static constexpr int kBatchFolders = 40;
  static constexpr int kTries = 3;

  WatcherEventQueue(NativeFileWatcher& watcher, Clock& clock, FileEventSource& source);
  ~WatcherEventQueue() override;

  // Replaces the stream when the root list changed (or none runs).
  void rebuildStream(const QStringList& roots);
  // Stops the stream and the scheduled flush; the buffer stays.
  void stopStream();
  // One callback's events: filtered, sorted into the buffer, and the debounce moved.
  void enqueueRawEvents(const QStringList& paths, const QList<quint32>& flags);
  // Takes the buffer and starts sending it.
  void flushBufferedEvents();
  // After a batch failed for good: flush again 2 s from now, marked as dropped.
  void requeueFailedFlush(bool fallbackDropped);

  // The request bodies of one flush: paths in chunks of 400 and folders in chunks of 40,
  // side by side, with the dropped mark on the last one only.
  static QList<QJsonObject> batches(const QStringList& paths, const QStringList& folders, bool dropped);

  QStringList watchedRoots() const { return watchedRoots_; }
  bool hasActiveStream() const { return activeStream_ != nullptr; }

 private:
  void scheduleFlush(std::chrono::milliseconds delay);
  QCoro::Task<> flushAfter(std::chrono::milliseconds delay, quint64 generation);
  QCoro::Task<> send(QUrl target, QList<QJsonObject> bodies);

  NativeFileWatcher& watcher_;
  Clock& clock_;
  FileEventSource& source_;
  const WatcherEventFilter filter_;

  QStringList watchedRoots_;
  std::unique_ptr<FileEventStream> activeStream_;
  QSet<QString> pendingPaths_;
  QSet<QString> pendingRescanDirs_;
  bool pendingDropped_ = false;
  quint64 debounceGeneration_ = 0;  // a new value cancels the scheduled flush
  std::optional<Clock::TimePoint> firstBurstAt_;
};
