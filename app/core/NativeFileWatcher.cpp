#include "NativeFileWatcher.h"

#include "Json.h"
#include "NotificationHub.h"
#include "PollUntil.h"
#include "ServiceHttp.h"
#include "WatcherEventQueue.h"
#include "platform/FileEventSource.h"
#include "platform/VolumeEvents.h"
#include "platform/WakeMonitor.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonArray>
#include <QMutexLocker>
#include <QPointer>
#include <QScopeGuard>
#include <QThread>

#include <algorithm>

namespace {

using std::chrono::milliseconds;

constexpr milliseconds kRootsTimeout{10000};
constexpr milliseconds kPostTimeout{12000};
constexpr milliseconds kStatusTimeout{8000};
constexpr milliseconds kWakeDelay{1500};
constexpr milliseconds kFirstSettlePause{450};
constexpr milliseconds kSettlePause{1000};

}  // namespace

NativeFileWatcher::NativeFileWatcher(Dependencies dependencies, QObject* parent)
    : QObject(parent),
      clock_(dependencies.clock ? *dependencies.clock : Clock::system()),
      wake_(dependencies.wake) {
  FileEventSource& source = dependencies.events ? *dependencies.events : FileEventSource::system();
  queue_ = new WatcherEventQueue(*this, clock_, source);
  if (dependencies.ownStreamThread) {
    streamThread_ = new QThread;
    streamThread_->setObjectName(QStringLiteral("com.orvane.fsevents.watcher"));
    queue_->moveToThread(streamThread_);
    streamThread_->start(QThread::LowPriority);
  }
  if (dependencies.volumes) {
    connect(dependencies.volumes, &VolumeEvents::mounted, this, &NativeFileWatcher::handleVolumeMount);
    connect(dependencies.volumes, &VolumeEvents::unmounted, this, &NativeFileWatcher::handleVolumeUnmount);
  }
}

NativeFileWatcher::~NativeFileWatcher() {
  {
    const QMutexLocker lock(&stateLock_);
    isStarted_ = false;
    ++settleGeneration_;
  }
  if (streamThread_) {
    // The queue and its stream belong to their thread and end there.
    QMetaObject::invokeMethod(queue_, [queue = queue_] { delete queue; }, Qt::BlockingQueuedConnection);
    streamThread_->quit();
    streamThread_->wait();
    delete streamThread_;
  } else {
    delete queue_;
  }
}

void NativeFileWatcher::endStreamThread() {
  if (!streamThread_) return;
  QThread* home = thread();
  QMetaObject::invokeMethod(
      queue_,
      [queue = queue_, home] {
        queue->stopStream();
        queue->moveToThread(home);
      },
      Qt::BlockingQueuedConnection);
  streamThread_->quit();
  streamThread_->wait();
  delete streamThread_;
  streamThread_ = nullptr;
}

NativeFileWatcher& NativeFileWatcher::shared() {
  // The main window reports volumes: it holds back those mounted while the service starts,
  // which the watcher, not started yet, would drop.
  static NativeFileWatcher* instance = [] {
    auto* made = new NativeFileWatcher(Dependencies{nullptr, nullptr, nullptr, &WakeMonitor::shared(), true});
    // Never destroyed, but its stream thread ends with the application object: left running, it
    // went on (a change's retries, with a network manager of its own and Qt's HTTP thread) while
    // the process destroyed its globals.
    qAddPostRoutine([] { shared().endStreamThread(); });
    return made;
  }();
  return *instance;
}

std::optional<QUrl> NativeFileWatcher::startedBaseUrl() const {
  const QMutexLocker lock(&stateLock_);
  return isStarted_ ? baseUrl_ : std::nullopt;
}

bool NativeFileWatcher::isSettling() const {
  const QMutexLocker lock(&stateLock_);
  return settling_;
}

qint64 NativeFileWatcher::lastKnownRevision() const {
  const QMutexLocker lock(&stateLock_);
  return lastKnownRevision_;
}

qint64 NativeFileWatcher::lastKnownChangeSeq() const {
  const QMutexLocker lock(&stateLock_);
  return lastKnownChangeSeq_;
}

void NativeFileWatcher::start(const QUrl& baseUrl) {
  bool unchanged = false;
  {
    const QMutexLocker lock(&stateLock_);
    unchanged = isStarted_ && baseUrl_ == baseUrl;
    baseUrl_ = baseUrl;
    isStarted_ = true;
  }
  if (unchanged) return;
  installWakeObserver();
  [[maybe_unused]] auto task = refreshRootsAndSync(true, std::nullopt, QStringLiteral("startup"));
}

void NativeFileWatcher::stop() {
  {
    const QMutexLocker lock(&stateLock_);
    isStarted_ = false;
    ++settleGeneration_;
    settling_ = false;
    followingScan_ = false;
    if (wakeObserver_) disconnect(wakeObserver_);
    wakeObserver_ = {};
  }
  QMetaObject::invokeMethod(queue_, [queue = queue_] { queue->stopStream(); }, Qt::QueuedConnection);
}

void NativeFileWatcher::installWakeObserver() {
  if (!wake_) return;
  const QMutexLocker lock(&stateLock_);
  if (wakeObserver_) return;
  wakeObserver_ = connect(wake_, &WakeEvents::woke, this, [this] { [[maybe_unused]] auto task = refreshAfterWake(); });
}

QCoro::Task<> NativeFileWatcher::refreshAfterWake() {
  QPointer<NativeFileWatcher> self(this);
  // Give the network and the volumes a moment to come back.
  co_await clock_.sleep(kWakeDelay);
  if (!self) co_return;
  co_await refreshRootsAndSync(true, std::nullopt, QStringLiteral("wake"));
}

void NativeFileWatcher::rebuildStream(const QStringList& roots) {
  QMetaObject::invokeMethod(queue_, [queue = queue_, roots] { queue->rebuildStream(roots); }, Qt::QueuedConnection);
}

QCoro::Task<> NativeFileWatcher::refreshRootsAndSync(bool reconcileOnStart, std::optional<QStringList> scopePaths,
                                                     QString reason) {
  QPointer<NativeFileWatcher> self(this);
  const std::optional<QUrl> base = startedBaseUrl();
  if (!base) co_return;
  const auto reply = co_await ServiceHttp::getJson<WatcherRootsResponse>(
      ServiceHttp::endpoint(*base, QStringLiteral("api/watcher/roots")), kRootsTimeout, {.whole = kWholeRequestTimeout});
  if (!self) co_return;
  if (const std::optional<WatcherRootsResponse>& roots = reply.value) {
    if (roots->dbRevision) {
      const QMutexLocker lock(&stateLock_);
      if (lastKnownRevision_ == 0) lastKnownRevision_ = *roots->dbRevision;
    }
    QStringList existing;
    for (const WatcherRootItem& item : roots->roots) {
      if (QFileInfo::exists(item.rootPath)) existing.append(item.rootPath);
    }
    std::sort(existing.begin(), existing.end());
    rebuildStream(existing);
  }
  if (!reconcileOnStart) co_return;
  QJsonObject body{{QStringLiteral("reason"), reason}};
  if (scopePaths && !scopePaths->isEmpty()) {
    body.insert(QStringLiteral("scope_paths"), QJsonArray::fromStringList(*scopePaths));
  }
  co_await postJson(ServiceHttp::endpoint(*base, QStringLiteral("api/watcher/reconcile")), body);
  if (!self) co_return;
  schedulePostMutationSettleCheck(false);
}

void NativeFileWatcher::registerRoot(const QString& path, const QString& mode, const QString& label) {
  const std::optional<QUrl> base = startedBaseUrl();
  if (!base) return;
  const QJsonObject body{
      {QStringLiteral("root_path"), path}, {QStringLiteral("mode"), mode}, {QStringLiteral("label"), label}};
  [[maybe_unused]] auto task = registerAndRefresh(*base, body);
}

QCoro::Task<> NativeFileWatcher::registerAndRefresh(QUrl base, QJsonObject body) {
  QPointer<NativeFileWatcher> self(this);
  co_await postJson(ServiceHttp::endpoint(base, QStringLiteral("api/watcher/roots/register")), body);
  if (!self) co_return;
  co_await refreshRootsAndSync(false, std::nullopt, {});
}

void NativeFileWatcher::handleVolumeMount(const QString& volumeName, const QString& mountPath) {
  handleVolumeEvent(QStringLiteral("mount"), volumeName, mountPath);
}

void NativeFileWatcher::handleVolumeUnmount(const QString& volumeName, const QString& mountPath) {
  handleVolumeEvent(QStringLiteral("unmount"), volumeName, mountPath);
}

void NativeFileWatcher::handleVolumeEvent(const QString& eventType, const QString& volumeName,
                                          const QString& mountPath) {
  const std::optional<QUrl> base = startedBaseUrl();
  if (!base) return;
  const QJsonObject body{{QStringLiteral("event_type"), eventType},
                         {QStringLiteral("volume_name"), volumeName},
                         {QStringLiteral("mount_path"), mountPath}};
  [[maybe_unused]] auto task = reportVolume(*base, body);
}

QCoro::Task<> NativeFileWatcher::reportVolume(QUrl base, QJsonObject body) {
  QPointer<NativeFileWatcher> self(this);
  co_await postJson(ServiceHttp::endpoint(base, QStringLiteral("api/watcher/volume-event")), body);
  if (!self) co_return;
  co_await refreshRootsAndSync(false, std::nullopt, {});
  if (!self) co_return;
  // The application learns of a volume change even when the index did not move.
  schedulePostMutationSettleCheck(true);
}

void NativeFileWatcher::reloadRootsAndReconcile(const std::optional<QStringList>& scopePaths, const QString& reason) {
  [[maybe_unused]] auto task = refreshRootsAndSync(true, scopePaths, reason);
}

QCoro::Task<bool> NativeFileWatcher::postJson(QUrl url, QJsonObject payload) {
  const HttpReply reply =
      co_await ServiceHttp::postJson(std::move(url), std::move(payload), kPostTimeout, kWholeRequestTimeout);
  co_return reply.isOk();
}

QCoro::Task<std::optional<WatcherStatusResponse>> NativeFileWatcher::fetchStatus() {
  const std::optional<QUrl> base = startedBaseUrl();
  if (!base) co_return std::nullopt;
  qint64 since = 0;
  {
    const QMutexLocker lock(&stateLock_);
    since = lastKnownRevision_;
  }
  // The domains changed since the revision last heard of, not only the last change's.
  const ServiceHttp::Query query{{QStringLiteral("since"), QString::number(since)}};
  const QUrl url = ServiceHttp::endpoint(*base, QStringLiteral("api/watcher/status"), query);
  const auto reply = co_await ServiceHttp::getJson<WatcherStatusResponse>(url, kStatusTimeout,
                                                                          {.whole = kWholeRequestTimeout});
  co_return reply.value;
}

void NativeFileWatcher::schedulePostMutationSettleCheck(bool triggerAlwaysNotify) {
  quint64 generation = 0;
  {
    const QMutexLocker lock(&stateLock_);
    generation = ++settleGeneration_;
    settling_ = true;
  }
  if (QThread::currentThread() == thread()) {
    [[maybe_unused]] auto task = settleCheck(generation, triggerAlwaysNotify);
    return;
  }
  QMetaObject::invokeMethod(
      this, [this, generation, triggerAlwaysNotify] { [[maybe_unused]] auto task = settleCheck(generation, triggerAlwaysNotify); },
      Qt::QueuedConnection);
}

void NativeFileWatcher::followScan() {
  {
    const QMutexLocker lock(&stateLock_);
    followingScan_ = true;
  }
  schedulePostMutationSettleCheck(false);
}

bool NativeFileWatcher::isSettleCheckCurrent(quint64 generation) const {
  const QMutexLocker lock(&stateLock_);
  return generation == settleGeneration_;
}

QCoro::Task<> NativeFileWatcher::settleCheck(quint64 generation, bool triggerAlwaysNotify) {
  QPointer<NativeFileWatcher> self(this);
  // Whichever way the check ends, it no longer counts as running (unless a newer one does).
  const auto ended = qScopeGuard([self, generation] {
    if (!self) return;
    const QMutexLocker lock(&self->stateLock_);
    if (generation == self->settleGeneration_) self->settling_ = false;
  });
  bool posted = false;
  bool busy = false;  // as the last answered status said
  // A check that has run its course while a followed scan still runs hands over to a new one.
  const auto handOver = [self, generation, &busy] {
    if (!self) return false;
    const QMutexLocker lock(&self->stateLock_);
    if (generation != self->settleGeneration_ || !self->isStarted_) return false;
    if (!busy) self->followingScan_ = false;
    return self->followingScan_;
  };
  // A replaced check stops after its wait rather than posting what its successor will see.
  const PollEnd end = co_await pollUntil(
      clock_, {.interval = kSettlePause, .firstDelay = kFirstSettlePause, .attempts = kSettleAttempts},
      [&] { return self && isSettleCheckCurrent(generation); },
      [&]() -> QCoro::Task<bool> {
        const std::optional<WatcherStatusResponse> status = co_await fetchStatus();
        if (!status || !self || !isSettleCheckCurrent(generation)) co_return false;
        busy = status->reconciling;
        bool advanced = false;
        {
          const QMutexLocker lock(&stateLock_);
          if (lastKnownRevision_ < status->dbRevision) {
            lastKnownRevision_ = status->dbRevision;
            advanced = true;
          }
          if (lastKnownChangeSeq_ < status->changeSeq) {
            lastKnownChangeSeq_ = status->changeSeq;
            advanced = true;
          }
        }
        if (advanced || (triggerAlwaysNotify && !posted)) {
          NotificationHub::shared().post(Notifications::IndexChanged,
                                         {{Notifications::DbRevisionKey, status->dbRevision},
                                          {Notifications::ChangedDomainsKey, status->changedDomains},
                                          {Notifications::ScanRunningKey, status->reconciling}});
          posted = true;
        }
        co_return !status->reconciling;
      });
  if (end != PollEnd::gone && handOver()) schedulePostMutationSettleCheck(false);
}
