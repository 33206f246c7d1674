#include "WatcherEventQueue.h"

#include "NativeFileWatcher.h"
#include "PollUntil.h"
#include "ServiceHttp.h"
#include "platform/FileEventSource.h"
#include "platform/FileEventStream.h"

#include <QJsonArray>
#include <QPointer>

#include <algorithm>

namespace {

constexpr quint32 kDroppedFlags = FileEventStream::UserDropped | FileEventStream::KernelDropped;
constexpr quint32 kRescanFlags = FileEventStream::MustScanSubDirs | FileEventStream::ItemIsDir;
constexpr quint32 kVolumeFlags = FileEventStream::Mount | FileEventStream::Unmount;

QStringList chunk(const QStringList& items, qsizetype index, qsizetype size) {
  return index * size < items.size() ? items.mid(index * size, size) : QStringList();
}

}  // namespace

WatcherEventQueue::WatcherEventQueue(NativeFileWatcher& watcher, Clock& clock, FileEventSource& source)
    : watcher_(watcher), clock_(clock), source_(source), filter_(WatcherEventFilter::standard()) {}

WatcherEventQueue::~WatcherEventQueue() = default;

void WatcherEventQueue::rebuildStream(const QStringList& roots) {
  if (roots == watchedRoots_ && activeStream_) return;
  activeStream_.reset();
  watchedRoots_ = roots;
  if (roots.isEmpty()) return;
  std::unique_ptr<FileEventStream> stream = source_.createStream(roots, kStreamLatency);
  if (!stream) return;
  // The stream delivers on this thread; the hop keeps the work out of its callback.
  connect(stream.get(), &FileEventStream::eventsArrived, this, &WatcherEventQueue::enqueueRawEvents,
          Qt::QueuedConnection);
  if (!stream->start()) return;
  activeStream_ = std::move(stream);
}

void WatcherEventQueue::stopStream() {
  ++debounceGeneration_;
  activeStream_.reset();
}

void WatcherEventQueue::enqueueRawEvents(const QStringList& paths, const QList<quint32>& flags) {
  const qsizetype count = std::min(paths.size(), flags.size());
  bool accepted = false;
  for (qsizetype i = 0; i < count; ++i) {
    const QString& path = paths[i];
    if (filter_.ignores(path)) continue;
    const quint32 flag = flags[i];
    if (flag & kDroppedFlags) {
      pendingDropped_ = true;
    } else if (flag & kRescanFlags) {
      pendingRescanDirs_.insert(path);
    } else if (flag & kVolumeFlags) {
      pendingDropped_ = true;
    } else {
      pendingPaths_.insert(path);
    }
    accepted = true;
  }
  if (!accepted) return;
  const Clock::TimePoint now = clock_.now();
  if (!firstBurstAt_) firstBurstAt_ = now;
  // A burst that has gone on for a while is flushed soon after each callback.
  scheduleFlush(now - *firstBurstAt_ >= kBurstLength ? kBurstDebounce : kDebounce);
}

void WatcherEventQueue::scheduleFlush(std::chrono::milliseconds delay) {
  [[maybe_unused]] auto task = flushAfter(delay, ++debounceGeneration_);
}

QCoro::Task<> WatcherEventQueue::flushAfter(std::chrono::milliseconds delay, quint64 generation) {
  QPointer<WatcherEventQueue> self(this);
  co_await clock_.sleep(delay);
  if (!self || generation != debounceGeneration_) co_return;
  flushBufferedEvents();
}

void WatcherEventQueue::flushBufferedEvents() {
  firstBurstAt_.reset();
  QStringList paths(pendingPaths_.begin(), pendingPaths_.end());
  QStringList folders(pendingRescanDirs_.begin(), pendingRescanDirs_.end());
  bool dropped = std::exchange(pendingDropped_, false);
  pendingPaths_.clear();
  pendingRescanDirs_.clear();
  if (paths.size() > kMaxFlushPaths || folders.size() > kMaxFlushFolders) {
    // Too much to list: the service rescans by itself.
    paths.clear();
    folders.clear();
    dropped = true;
  }
  if (paths.isEmpty() && folders.isEmpty() && !dropped) return;
  const std::optional<QUrl> base = watcher_.startedBaseUrl();
  if (!base) return;
  [[maybe_unused]] auto task =
      send(ServiceHttp::endpoint(*base, QStringLiteral("api/watcher/events")), batches(paths, folders, dropped));
}

QList<QJsonObject> WatcherEventQueue::batches(const QStringList& paths, const QStringList& folders, bool dropped) {
  const qsizetype pathChunks = std::max<qsizetype>(1, (paths.size() + kBatchPaths - 1) / kBatchPaths);
  const qsizetype folderChunks = std::max<qsizetype>(1, (folders.size() + kBatchFolders - 1) / kBatchFolders);
  const qsizetype count = std::max(pathChunks, folderChunks);
  QList<QJsonObject> bodies;
  for (qsizetype i = 0; i < count; ++i) {
    bodies.append(QJsonObject{
        {QStringLiteral("paths"), QJsonArray::fromStringList(chunk(paths, i, kBatchPaths))},
        {QStringLiteral("rescan_dirs"), QJsonArray::fromStringList(chunk(folders, i, kBatchFolders))},
        {QStringLiteral("dropped"), dropped && i == count - 1},
    });
  }
  return bodies;
}

QCoro::Task<> WatcherEventQueue::send(QUrl target, QList<QJsonObject> bodies) {
  QPointer<WatcherEventQueue> self(this);
  for (const QJsonObject& body : bodies) {
    const PollEnd end = co_await pollUntil(
        clock_, {.interval = kRetryPause, .attempts = kTries}, [&] { return !self.isNull(); },
        [&]() -> QCoro::Task<bool> {
          const HttpReply reply =
              co_await ServiceHttp::postJson(target, body, kRequestTimeout, NativeFileWatcher::kWholeRequestTimeout);
          co_return reply.isOk();
        });
    if (end == PollEnd::gone) co_return;
    if (end == PollEnd::exhausted) {
      // The rest of this flush is not replayed; the service rescans on its own instead.
      requeueFailedFlush(true);
      co_return;
    }
  }
  watcher_.schedulePostMutationSettleCheck(false);
}

void WatcherEventQueue::requeueFailedFlush(bool fallbackDropped) {
  QMetaObject::invokeMethod(
      this,
      [this, fallbackDropped] {
        if (fallbackDropped) pendingDropped_ = true;
        scheduleFlush(kRequeueDelay);
      },
      Qt::QueuedConnection);
}
