// The map store's background jobs: the service's GPS reading and AI reading, followed to
// their end, and the photo library's location import.
#include "NativeMapStore.h"

#include "AppleLocationImportResult.h"
#include "MapBackfillPayload.h"

#include "core/Json.h"
#include "core/PollUntil.h"

#include <QLocale>
#include <QPointer>

namespace {

// Runs service and library jobs as coroutines that report through the store's published
// properties. The two service jobs share one polling loop, which stores fresh counters until a
// predicate says the work has stopped, and then reload the photos. The location import instead
// runs straight through: read the library, post the points, word the outcome, refresh. The store
// may be destroyed during any wait, so each coroutine holds a QPointer and checks it before
// touching members again.
bool running(const std::optional<MapGpsIndexProgress>& job) { return job && job->running; }

}  // namespace

// Both predicates are taken by value so that they live in the coroutine frame across waits. The
// result separates three ends: finished when keepGoing turns false, failed when a read brought no
// counters, stopped when the store or the caller's interest is gone.
QCoro::Task<NativeMapStore::PollEnd> NativeMapStore::pollStats(Clock::Duration interval, bool readFirst,
                                                             std::function<bool(const MapStats&)> keepGoing,
                                                             std::function<bool()> wanted) {
  QPointer<NativeMapStore> self(this);
  // Without a first read, the counters in hand decide whether there is anything to follow.
  if (!readFirst && !keepGoing(stats_)) co_return PollEnd::finished;
  bool failed = false;
  // The counters in hand were just checked when readFirst is false, so the first request waits one
  // interval.
  const PollPlan plan{.interval = interval, .firstDelay = readFirst ? std::nullopt : std::optional(interval)};
  const ::PollEnd end = co_await pollUntil(
      clock_, plan, [&] { return self && wanted(); },
      [&]() -> QCoro::Task<bool> {
        const StatsReply counters = co_await fetchStats();
        // The wait for the reply is long enough for the poll to be replaced or the store
        // destroyed. The reply is then dropped before it can reach setError or setStats.
        if (!self || !wanted()) co_return true;
        // One failed read ends the poll; there is no retry here.
        if (!counters.stats) {
          setError(counters.error);
          failed = true;
          co_return true;
        }
        setStats(*counters.stats);
        co_return !keepGoing(stats_);
      });
  if (end == ::PollEnd::gone) co_return PollEnd::stopped;
  co_return failed ? PollEnd::failed : PollEnd::finished;
}

QCoro::Task<> NativeMapStore::pollUntilFinished() {
  QPointer<NativeMapStore> self(this);
  // Taking a new number retires the poll before it: if poll 1 is waiting and a second call raises
  // the counter to 2, poll 1 compares 1 with 2 and is no longer wanted.
  const quint64 poll = ++pollGeneration_;
  // A replaced poll ends quietly: its successor reports for both.
  const std::function<bool(const MapStats&)> reading = [](const MapStats& s) { return running(s.gpsIndex); };
  const std::function<bool()> wanted = [self, poll] { return self && poll == self->pollGeneration_; };
  const PollEnd end = co_await pollStats(kGpsPollInterval, true, reading, wanted);
  // A failed poll still goes on to fetch the photos, unlike in enrichAIIfNeeded, which requires
  // finished.
  if (end == PollEnd::stopped || !self) co_return;
  const std::optional<QString> error = co_await fetchPhotos();
  if (self && error) setError(error);
}

QCoro::Task<> NativeMapStore::startBackfill() {
  QPointer<NativeMapStore> self(this);
  publish(backfillStarted_, true, &NativeMapStore::backfillStartedChanged);
  const QUrl address = url(QStringLiteral("api/map/backfill"));
  const HttpReply reply = co_await ServiceHttp::postEmpty(address, kRequestTimeout);
  if (!self) co_return;
  // Only a request that got no HTTP answer ends the job here; an error status still leads to
  // polling.
  if (!reply.isHttp()) co_return setError(reply.errorText);
  // Whatever the service answered, the counters tell how the reading goes.
  [[maybe_unused]] const auto started = json::decode<MapBackfillPayload>(reply.body);
  co_await pollUntilFinished();
}

// Reads the counters first and posts only when no AI reading is running and at least one photo is
// pending. A reading already under way is joined without a request.
QCoro::Task<> NativeMapStore::enrichAIIfNeeded() {
  QPointer<NativeMapStore> self(this);
  StatsReply counters = co_await fetchStats();
  if (!self) co_return;
  if (!counters.stats) co_return setError(counters.error);
  if (!running(counters.stats->mapAi)) {
    // A missing pending count is taken as 0, so nothing is requested.
    if (counters.stats->aiPending.value_or(0) < 1) co_return setStats(*counters.stats);
    // The answer, even a failed request, says nothing the counters will not.
    const QUrl address = url(QStringLiteral("api/map/ai-enrich"));
    co_await ServiceHttp::postEmpty(address, kRequestTimeout);
    if (!self) co_return;
    counters = co_await fetchStats();
    if (!self) co_return;
    if (!counters.stats) co_return setError(counters.error);
    if (!running(counters.stats->mapAi)) co_return setStats(*counters.stats);
  }
  // Must come before pollStats: called without a first read, it judges stats_ at once and would
  // return finished on old counters.
  setStats(*counters.stats);
  const std::function<bool(const MapStats&)> reading = [](const MapStats& s) { return running(s.mapAi); };
  const std::function<bool()> wanted = [self] { return !self.isNull(); };
  const PollEnd end = co_await pollStats(kAIPollInterval, false, reading, wanted);
  if (end != PollEnd::finished || !self) co_return;
  const std::optional<QString> error = co_await fetchPhotos();
  if (self && error) setError(error);
}

QCoro::Task<> NativeMapStore::importAppleLocations() {
  // A second call while an import runs does nothing. Every later exit with the store alive lowers
  // the flag again, directly or through failAppleImport; a new exit must do the same, or no
  // further import can start.
  if (isImportingAppleLocations_) co_return;
  QPointer<NativeMapStore> self(this);
  publish(isImportingAppleLocations_, true, &NativeMapStore::isImportingAppleLocationsChanged);
  publish(appleLocationError_, std::nullopt, &NativeMapStore::appleLocationErrorChanged);
  publish(appleLocationStatus_, std::optional<QString>(QStringLiteral("正在读取系统相册里的地点…")),
          &NativeMapStore::appleLocationStatusChanged);

  // Reports come from the library's thread; each reaches the main thread on its own, and
  // one that arrives after the reading ended is dropped.
  const quint64 run = ++appleImportProgressRun_;
  const std::function<void(qint64)> report = [self, run](qint64 items) {
    QMetaObject::invokeMethod(
        self.data(),
        [self, run, items] {
          if (!self || run != self->appleImportProgressRun_) return;
          self->publish(self->appleLocationStatus_,
                        std::optional<QString>(QStringLiteral("已读 %1 张，找带地点的照片…").arg(grouped(items))),
                        &NativeMapStore::appleLocationStatusChanged);
        },
        Qt::QueuedConnection);
  };
  const PhotoLibraryLocationResult read = co_await library_.buildLocationPayload(report);
  if (!self) co_return;
  // Retires the progress reports still queued. With run 3 the counter is now 4, so a late report
  // carrying 3 is ignored instead of overwriting the statuses below.
  ++appleImportProgressRun_;
  if (!read.payload) co_return failAppleImport(read.error.value_or(PhotoLibraryIndexError{}).localizedDescription());
  const ApplePhotoLocationPayload& payload = *read.payload;
  // Finding no located photos is a normal end, not an error: nothing is posted and
  // appleLocationError_ stays empty.
  if (payload.points.empty()) {
    publish(appleLocationStatus_, std::optional<QString>(QStringLiteral("系统相册里没有读到带地点的照片")),
            &NativeMapStore::appleLocationStatusChanged);
    co_return publish(isImportingAppleLocations_, false, &NativeMapStore::isImportingAppleLocationsChanged);
  }
  const QString found = grouped(static_cast<qint64>(payload.points.size()));
  publish(appleLocationStatus_, std::optional<QString>(QStringLiteral("找到 %1 个坐标，正在匹配本机图库…").arg(found)),
          &NativeMapStore::appleLocationStatusChanged);

  const QJsonObject body = json::Codec<ApplePhotoLocationPayload>::encode(payload, json::Keys::Wire).toObject();
  const QUrl address = url(QStringLiteral("api/map/apple-locations"));
  const HttpReply reply = co_await ServiceHttp::postJson(address, body, kRequestTimeout);
  if (!self) co_return;
  if (!reply.isHttp()) co_return failAppleImport(reply.errorText);
  // Anything but 200 fails the import before the body is decoded.
  if (reply.status != 200) co_return failAppleImport(QStringLiteral("补地点服务返回 %1").arg(reply.status));
  const auto result = json::decode<AppleLocationImportResult>(reply.body);
  if (!result) co_return failAppleImport(kUnreadableReply);

  QString status;
  // The wording follows the strongest outcome. With 30 photos updated the first text is used; with
  // 0 updated and 5 points matched, the second; with 0 and 0, the third.
  if (result->updatedPhotos != 0) {
    status = QStringLiteral("系统相册找到 %1 个坐标，补上 %2 张 · 还剩 %3 张没有坐标")
                 .arg(found, grouped(result->updatedPhotos), grouped(result->remainingUnlocated));
  } else if (result->matchedPoints >= 1) {
    status = QStringLiteral("系统相册找到 %1 个坐标，匹配到 %2 个位置；这些照片已有 GPS")
                 .arg(found, grouped(result->matchedPoints));
  } else {
    status = QStringLiteral("系统相册找到 %1 个坐标，本机图库没有可匹配的照片 · 还剩 %2 张没有坐标")
                 .arg(found, grouped(result->remainingUnlocated));
  }
  publish(appleLocationStatus_, std::optional<QString>(status), &NativeMapStore::appleLocationStatusChanged);
  // The importing flag stays up during the reload, so another import cannot start until it ends.
  co_await refresh();
  if (!self) co_return;
  publish(isImportingAppleLocations_, false, &NativeMapStore::isImportingAppleLocationsChanged);
}

// Shared end for failures of the library read, the request and the reply. The error property gets
// the bare description and the status line a prefixed one; the flag is lowered last, once both are
// published.
void NativeMapStore::failAppleImport(const QString& description) {
  publish(appleLocationError_, std::optional<QString>(description), &NativeMapStore::appleLocationErrorChanged);
  publish(appleLocationStatus_, std::optional<QString>(QStringLiteral("补地点失败：") + description),
          &NativeMapStore::appleLocationStatusChanged);
  publish(isImportingAppleLocations_, false, &NativeMapStore::isImportingAppleLocationsChanged);
}
