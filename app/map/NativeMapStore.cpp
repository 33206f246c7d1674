#include "NativeMapStore.h"

#include "ApplePhotosMapBridge.h"
#include "MapPhotosPayload.h"

#include "core/Json.h"
#include "core/PacedRefresh.h"

#include <QLocale>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

#include <qcoro/qcorofuture.h>

namespace {

constexpr int kLibraryPointLimit = 20000;

// The photo reply read off the main thread.
struct DecodedPhotos {
  std::optional<MapPhotosPayload> payload;
  MapTripArchive archive;
  std::shared_ptr<const MapPhotoSnapshot> local;  // for an empty map: its points at once
};

DecodedPhotos decodePhotos(const QByteArray& body, const std::shared_ptr<const MapPhotoSnapshot>& current,
                           const MapTripArchive& localArchive, bool emptyMap) {
  DecodedPhotos decoded;
  decoded.payload = json::decode<MapPhotosPayload>(body);
  if (!decoded.payload) return decoded;
  decoded.archive = decoded.payload->archive.value_or(localArchive);
  if (emptyMap) {
    decoded.local = std::make_shared<const MapPhotoSnapshot>(current->updating(decoded.payload->photos, decoded.archive));
  }
  return decoded;
}

}  // namespace

QString NativeMapStore::grouped(qint64 value) { return QLocale().toString(value); }

NativeMapStore& NativeMapStore::shared() {
  // Lives as long as the process, like the application's other shared stores.
  static auto* store = new NativeMapStore();
  return *store;
}

NativeMapStore::NativeMapStore(QUrl baseUrl, Clock& clock, MapPhotoLibrary& library, QObject* parent)
    : QObject(parent),
      snapshot_(std::make_shared<const MapPhotoSnapshot>(MapPhotoSnapshot::empty())),
      baseUrl_(std::move(baseUrl)),
      clock_(clock),
      library_(library),
      indexPace_(new PacedRefresh({.refresh = [this] { followIndex(); },
                                   .isBusy = [this] { return isLoading_ || followingIndex_; }},
                                  clock, kScanFollowInterval, this)) {
  connect(this, &NativeMapStore::isLoadingChanged, indexPace_, &PacedRefresh::busyEnded);
  connect(this, &NativeMapStore::indexFollowed, indexPace_, &PacedRefresh::busyEnded);
}

NativeMapStore::~NativeMapStore() { ++pollGeneration_; }

double NativeMapStore::progress() const {
  if (!stats_.gpsIndex || stats_.gpsIndex->total < 1) return 0;
  return std::min(static_cast<double>(stats_.gpsIndex->processed) / static_cast<double>(stats_.gpsIndex->total), 1.0);
}

QString NativeMapStore::progressLabel() const {
  if (stats_.gpsIndex && stats_.gpsIndex->total >= 1) {
    return QStringLiteral("读取 GPS %1 / %2").arg(grouped(stats_.gpsIndex->processed), grouped(stats_.gpsIndex->total));
  }
  return stats_.pending >= 1 ? QStringLiteral("等待读取 GPS") : QStringLiteral("已读取");
}

QString NativeMapStore::aiProgressLabel() const {
  if (stats_.mapAi && stats_.mapAi->total >= 1) {
    return QStringLiteral("AI 读图 %1 / %2").arg(grouped(stats_.mapAi->processed), grouped(stats_.mapAi->total));
  }
  return stats_.aiPending.value_or(0) >= 1 ? QStringLiteral("AI 等待读图") : QStringLiteral("AI 已读完");
}

QCoro::Task<> NativeMapStore::load() {
  if (!snapshot_->points.empty() || isLoading_) co_return;
  QPointer<NativeMapStore> self(this);
  publish(isLoading_, true, &NativeMapStore::isLoadingChanged);
  QCoro::Task<std::optional<QString>> photos = fetchPhotos();  // runs beside the counters
  const StatsReply counters = co_await fetchStats();
  if (!self) co_return;
  if (!counters.stats) {
    ++photoFetchGeneration_;  // the photo fetch of this load ends at its next check
    co_await std::move(photos);
    if (!self) co_return;
    setError(QStringLiteral("地图服务未连接：") + counters.error);
    publish(isLoading_, false, &NativeMapStore::isLoadingChanged);
    co_return;
  }
  const std::optional<QString> photoError = co_await std::move(photos);
  if (!self) co_return;
  // A reply that cannot be read must not pass for a library without located photos.
  if (photoError) setError(photoError);
  takeStats(*counters.stats);
  enrichAIIfNeeded();
  publish(isLoading_, false, &NativeMapStore::isLoadingChanged);
}

QCoro::Task<> NativeMapStore::refresh() {
  QPointer<NativeMapStore> self(this);
  ++pollGeneration_;
  autoStartedBackfill_ = true;
  const StatsReply counters = co_await fetchStats();
  if (!self) co_return;
  if (!counters.stats) co_return setError(counters.error);
  setStats(*counters.stats);
  if (stats_.pending < 1 && !isBackfilling()) {
    const std::optional<QString> error = co_await fetchPhotos();
    if (!self) co_return;
    if (error) co_return setError(error);
  } else {
    co_await startBackfill();
    if (!self) co_return;
  }
  co_await enrichAIIfNeeded();
}

QCoro::Task<> NativeMapStore::reloadAfterGPSWrite() { co_await fetchPhotos(); }

void NativeMapStore::indexChanged(bool inFront, bool scanRunning) {
  if (!inFront) {
    behindIndex_ = true;
    return;
  }
  behindIndex_ = false;
  indexPace_->indexChanged(scanRunning);
}

void NativeMapStore::cameToFront() {
  if (!behindIndex_) return;
  behindIndex_ = false;
  indexPace_->refreshNow();
}

// Takes the counters in; a GPS reading under way is followed, and one is started once when
// photos wait for their positions.
void NativeMapStore::takeStats(const MapStats& stats) {
  setStats(stats);
  if (isBackfilling()) {
    pollUntilFinished();
  } else if (stats_.pending > 0 && !autoStartedBackfill_) {
    autoStartedBackfill_ = true;
    startBackfill();
  }
}

QCoro::Task<> NativeMapStore::followIndex() {
  QPointer<NativeMapStore> self(this);
  followingIndex_ = true;
  const StatsReply counters = co_await fetchStats();
  if (!self) co_return;
  // Photos a first scan brought wait for their positions: read as at the first load.
  if (counters.stats) takeStats(*counters.stats);
  const std::optional<QString> error = co_await fetchPhotos();
  if (!self) co_return;
  if (error) setError(error);
  followingIndex_ = false;
  emit indexFollowed();
}

QCoro::Task<NativeMapStore::StatsReply> NativeMapStore::fetchStats() {
  const QUrl address = url(QStringLiteral("api/map/stats"));
  const HttpReply reply = co_await ServiceHttp::get(address, kRequestTimeout);
  // The status is not looked at: an error page fails as a reply of the wrong shape.
  if (!reply.isHttp()) co_return StatsReply{std::nullopt, reply.errorText};
  auto stats = json::decode<MapStats>(reply.body);
  if (!stats) co_return StatsReply{std::nullopt, kUnreadableReply};
  co_return StatsReply{std::move(stats), {}};
}

QCoro::Task<std::optional<QString>> NativeMapStore::fetchPhotos() {
  QPointer<NativeMapStore> self(this);
  const QUrl address = url(QStringLiteral("api/map/photos"), {{"limit", QString::number(kPhotoLimit)}});
  if (!address.isValid()) co_return std::nullopt;
  const quint64 fetch = ++photoFetchGeneration_;
  const auto current = [&] { return self && fetch == photoFetchGeneration_; };

  const HttpReply reply = co_await ServiceHttp::get(address, kRequestTimeout);
  if (!current()) co_return std::nullopt;
  if (!reply.isHttp()) co_return reply.errorText;

  const bool emptyMap = snapshot_->points.empty();
  // Arguments of co_await expressions are named throughout: GCC 12 mishandles temporaries there.
  QFuture<DecodedPhotos> decoding = QtConcurrent::run(decodePhotos, reply.body, snapshot_, localArchive_, emptyMap);
  DecodedPhotos decoded = co_await decoding;
  if (!current()) co_return std::nullopt;
  if (!decoded.payload) co_return kUnreadableReply;
  const MapPhotosPayload& payload = *decoded.payload;
  localArchive_ = decoded.archive;
  if (decoded.local) publishPhotoSnapshot(decoded.local);
  if (payload.stats) setStats(*payload.stats);
  if (payload.gpsIndex) {
    MapStats merged = stats_;
    merged.gpsIndex = payload.gpsIndex;
    setStats(std::move(merged));
  }
  if (payload.mapAi) {
    MapStats merged = stats_;
    merged.mapAi = payload.mapAi;
    setStats(std::move(merged));
  }
  setError(std::nullopt);

  std::vector<MapPhotoPoint> library = co_await library_.fetchGeotaggedPoints(kLibraryPointLimit);
  if (!current()) co_return std::nullopt;
  const auto base = snapshot_;
  QFuture<std::shared_ptr<const MapPhotoSnapshot>> merging = QtConcurrent::run(
      [base, local = std::move(decoded.payload->photos), library = std::move(library), archive = decoded.archive,
       emptyMap]() -> std::shared_ptr<const MapPhotoSnapshot> {
        auto merge = ApplePhotosMapBridge::mergePoints(local, library);
        if (emptyMap && merge.addedCloud.empty()) return base;
        const auto added = static_cast<qint64>(merge.addedCloud.size());
        MapTripArchive enriched = ApplePhotosMapBridge::enrichArchive(archive, merge.merged, added);
        return std::make_shared<const MapPhotoSnapshot>(base->updating(std::move(merge.merged), std::move(enriched)));
      });
  std::shared_ptr<const MapPhotoSnapshot> merged = co_await merging;
  if (!current()) co_return std::nullopt;
  publishPhotoSnapshot(std::move(merged));
  co_return std::nullopt;
}

void NativeMapStore::publishPhotoSnapshot(std::shared_ptr<const MapPhotoSnapshot> snapshot) {
  if (snapshot->indexRevision == snapshot_->indexRevision && snapshot->archive == snapshot_->archive) return;
  snapshot_ = std::move(snapshot);
  emit photoSnapshotChanged();
}
