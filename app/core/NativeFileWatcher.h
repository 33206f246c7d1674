#pragma once

#include "Clock.h"

#include <QJsonObject>
#include <QMetaObject>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

class FileEventSource;
class QThread;
class VolumeEvents;
class WakeEvents;
class WatcherEventQueue;

// One root of the service's list (GET "api/watcher/roots").
struct WatcherRootItem {
  QString rootPath;
  QString mode;
  QString label;
  std::optional<QString> availability;
  template <class F>
  void fields(F& f) {
    f.required("rootPath", rootPath);
    f.required("mode", mode);
    f.required("label", label);
    f.optional("availability", availability);
  }
};

struct WatcherRootsResponse {
  std::vector<WatcherRootItem> roots;
  std::optional<qint64> dbRevision;
  template <class F>
  void fields(F& f) {
    f.required("roots", roots);
    f.optional("dbRevision", dbRevision);
  }
};

// GET "api/watcher/status".
struct WatcherStatusResponse {
  qint64 dbRevision = 0;
  qint64 changeSeq = 0;
  std::optional<QString> lastChangeAt;
  QStringList changedDomains;
  bool reconciling = false;
  template <class F>
  void fields(F& f) {
    f.required("dbRevision", dbRevision);
    f.required("changeSeq", changeSeq);
    f.optional("lastChangeAt", lastChangeAt);
    f.required("changedDomains", changedDomains);
    f.required("reconciling", reconciling);
  }
};

// Keeps the core service's index in step with the disk: watches the service's roots, sends
// what changed, reports volumes, asks for reconciliation after start-up, wake and drive
// scans, and posts the index-changed notification when the service's revision moves.
// Every public call returns at once; the requests run as tasks on the watcher's thread.
class NativeFileWatcher : public QObject {
  Q_OBJECT
 public:
  struct Dependencies {
    Clock* clock = nullptr;            // the system clock when absent
    FileEventSource* events = nullptr; // kernel events when absent
    VolumeEvents* volumes = nullptr;   // mounts are reported by callers only when absent
    WakeEvents* wake = nullptr;        // no wake refresh when absent
    bool ownStreamThread = true;       // false: the event queue runs on the watcher's thread
  };

  static constexpr int kSettleAttempts = 18;
  // Every request of the watcher ends by then, however steadily its bytes move.
  static constexpr std::chrono::milliseconds kWholeRequestTimeout{25000};

  explicit NativeFileWatcher(Dependencies dependencies, QObject* parent = nullptr);
  ~NativeFileWatcher() override;

  static NativeFileWatcher& shared();

  void start(const QUrl& baseUrl);
  void stop();
  void registerRoot(const QString& path, const QString& mode, const QString& label = QStringLiteral("custom"));
  void handleVolumeMount(const QString& volumeName, const QString& mountPath);
  void handleVolumeUnmount(const QString& volumeName, const QString& mountPath);
  void reloadRootsAndReconcile(const std::optional<QStringList>& scopePaths = std::nullopt,
                               const QString& reason = QStringLiteral("scan_complete"));

  // Callable from any thread.
  std::optional<QUrl> startedBaseUrl() const;
  // Replaces the running settle check with a new one.
  void schedulePostMutationSettleCheck(bool triggerAlwaysNotify);
  // After a scan start: settle checks follow one another for as long as the service still
  // reports it busy, so the index keeps being reported through a scan that outlasts one
  // check's budget. Ends with the first check that finds the service idle, or at stop().
  void followScan();

  // True while the newest settle check still polls.
  bool isSettling() const;
  qint64 lastKnownRevision() const;
  qint64 lastKnownChangeSeq() const;
  WatcherEventQueue& eventQueue() { return *queue_; }
  // Stops the stream and ends its thread, the queue coming back to the watcher's thread; what the
  // application's end does for the shared watcher. Exposed for tests.
  void endStreamThread();

 private:
  QCoro::Task<> refreshRootsAndSync(bool reconcileOnStart, std::optional<QStringList> scopePaths, QString reason);
  QCoro::Task<bool> postJson(QUrl url, QJsonObject payload);
  QCoro::Task<std::optional<WatcherStatusResponse>> fetchStatus();
  QCoro::Task<> settleCheck(quint64 generation, bool triggerAlwaysNotify);
  QCoro::Task<> registerAndRefresh(QUrl base, QJsonObject body);
  QCoro::Task<> reportVolume(QUrl base, QJsonObject body);
  QCoro::Task<> refreshAfterWake();
  void installWakeObserver();
  void handleVolumeEvent(const QString& eventType, const QString& volumeName, const QString& mountPath);
  bool isSettleCheckCurrent(quint64 generation) const;
  void rebuildStream(const QStringList& roots);

  Clock& clock_;
  WakeEvents* wake_;
  QThread* streamThread_ = nullptr;
  WatcherEventQueue* queue_ = nullptr;

  // Guarded by stateLock_; held only for short reads and writes.
  mutable QMutex stateLock_;
  std::optional<QUrl> baseUrl_;
  bool isStarted_ = false;
  QMetaObject::Connection wakeObserver_;
  quint64 settleGeneration_ = 0;  // a new value cancels the running settle check
  bool settling_ = false;
  bool followingScan_ = false;
  qint64 lastKnownRevision_ = 0;
  qint64 lastKnownChangeSeq_ = 0;
};
