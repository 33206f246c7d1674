#include "MapPerf.h"

#include "core/Paths.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMetaObject>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace MapPerf {

namespace {

struct State {
  std::atomic<bool> enabled{qEnvironmentVariableIsSet("ORVANE_MAP_PERF")};
  std::mutex lock;  // counts and sync figures
  QHash<QString, std::uint64_t> counts;
  std::uint64_t syncCalls = 0;
  std::uint64_t totalSyncUs = 0;
  std::uint64_t maxSyncUs = 0;
  std::mutex fileLock;  // appends, and the path
  QString path = Paths::dataDir() + QStringLiteral("/map_perf.log");
  std::atomic<bool> started{false};
  std::atomic<qint64> heartbeatMs{0};
};

State& state() {
  static State* s = new State;  // the watchdog thread may outlive static destruction
  return *s;
}

qint64 nowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void write(const QString& message) {
  State& s = state();
  if (!s.enabled) return;
  const QByteArray line = (QDateTime::currentDateTimeUtc().toString(Qt::ISODate) + QLatin1Char(' ') + message +
                           QLatin1Char('\n'))
                              .toUtf8();
  std::lock_guard guard(s.fileLock);
  QDir().mkpath(QFileInfo(s.path).absolutePath());
  QFile file(s.path);
  if (file.open(QIODevice::WriteOnly | QIODevice::Append)) file.write(line);
}

QString snapshotLocked(State& s) {
  auto c = [&](const char* name) { return QString::number(s.counts.value(QLatin1String(name), 0)); };
  const std::uint64_t average = s.syncCalls ? s.totalSyncUs / s.syncCalls : 0;
  return QStringLiteral("snapshot sync=") + QString::number(s.syncCalls) + QStringLiteral(" sig=") + c("signatureJoins") +
         QStringLiteral(" add=") + c("annotationAdds") + QStringLiteral(" remove=") + c("annotationRemoves") +
         QStringLiteral(" overlay=") + c("overlayRebuilds") + QStringLiteral(" select=") + c("selectionRefreshes") +
         QStringLiteral(" camera=") + c("cameraCalls") + QStringLiteral(" stalls=") + c("stalls") +
         QStringLiteral(" syncAvgUs=") + QString::number(average) + QStringLiteral(" syncMaxUs=") +
         QString::number(s.maxSyncUs);
}

}  // namespace

bool enabled() { return state().enabled; }

void increment(const QString& name, std::uint64_t by) {
  State& s = state();
  if (!s.enabled) return;
  std::lock_guard guard(s.lock);
  s.counts[name] += by;
}

void recordSync(std::uint64_t us) {
  State& s = state();
  if (!s.enabled) return;
  std::uint64_t calls = 0;
  {
    std::lock_guard guard(s.lock);
    calls = ++s.syncCalls;
    s.totalSyncUs += us;
    s.maxSyncUs = std::max(s.maxSyncUs, us);
  }
  if (us > 200'000) write(QStringLiteral("sync slow ") + QString::number(us) + QStringLiteral("us"));
  if (calls % 10 == 0) write(dump());
}

void event(const QString& message) {
  if (!enabled()) return;
  write(message);
  write(dump());
}

QString dump() {
  State& s = state();
  std::lock_guard guard(s.lock);
  return snapshotLocked(s);
}

void startWatchdog() {
  State& s = state();
  if (!s.enabled || s.started.exchange(true)) return;
  s.heartbeatMs = nowMs();
  // A plain thread rather than a timer of the main loop, so it keeps ticking while that loop is stuck.
  std::thread([] {
    State& st = state();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    qint64 lastDump = nowMs();
    for (;;) {
      const qint64 seen = st.heartbeatMs.load();
      if (QCoreApplication* app = QCoreApplication::instance()) {
        QMetaObject::invokeMethod(app, [] { state().heartbeatMs = nowMs(); }, Qt::QueuedConnection);
      }
      const qint64 now = nowMs();
      const qint64 gap = now - seen;
      if (gap > 200) {
        increment(QStringLiteral("stalls"));
        write(QStringLiteral("stall main-thread gap ") + QString::number(gap) + QStringLiteral("ms"));
      }
      increment(QStringLiteral("watchdogTicks"));
      if (now - lastDump > 5000) {
        lastDump = now;
        write(dump());
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }).detach();
}

QString logPath() {
  State& s = state();
  std::lock_guard guard(s.fileLock);
  return s.path;
}

void configureForTesting(bool on, const QString& path) {
  State& s = state();
  s.enabled = on;
  {
    std::lock_guard guard(s.fileLock);
    s.path = path;
  }
  std::lock_guard guard(s.lock);
  s.counts.clear();
  s.syncCalls = s.totalSyncUs = s.maxSyncUs = 0;
}

std::uint64_t countForTesting(const QString& name) {
  State& s = state();
  std::lock_guard guard(s.lock);
  return s.counts.value(name, 0);
}

}  // namespace MapPerf
