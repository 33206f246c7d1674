/*
 * Keeps and draws the fly-in's pictures for one place at a time. prepare() turns a new request
 * into a Request with its own generation number and hands it to run(), which reads the ladder's
 * stills from disk, publishes those it finds and starts a render() for each one missing. publish()
 * merges stills into the list that listeners read, and lets through only the current generation.
 * Files are read, written and trimmed on pool threads. The service may be destroyed while a
 * coroutine waits, so a QPointer is checked before members are used again.
 */
#include "MapFlightSnapshotService.h"

#include "MapFlightTimeline.h"

#include "mapcanvas/BaseMap.h"
#include "mapcanvas/MapSnapshotter.h"
#include "mapcanvas/TileProvider.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QPointer>
#include <QSaveFile>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <cmath>

namespace {

// One run's ladder split by what the disk had: found is published in one step, missing goes to
// render(). Both keep the ladder's order.
struct CachedPass {
  std::vector<MapFlightStill> found;
  std::vector<double> missing;
};

// Written through a temporary file that replaces the name only once complete, so a crash or a
// full disk never leaves half a picture under a still's name.
bool writeStill(const QString& path, const QImage& image) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  QImageWriter writer(&file, "png");
  writer.setQuality(80);  // light deflate: the stills are written while the flight plays
  if (!writer.write(image)) {
    file.cancelWriting();
    return false;
  }
  // The picture takes its final name here; this can still fail after each write has passed.
  return file.commit();
}

}  // namespace

MapFlightSnapshotService::MapFlightSnapshotService(QString cacheDirectory, std::shared_ptr<mapcanvas::TileCache> tiles,
                                                   QObject* parent)
    : QObject(parent),
      cacheDirectory_(cacheDirectory.isEmpty() ? defaultCacheDirectory() : std::move(cacheDirectory)),
      tiles_(std::move(tiles)) {
  // The folder has to exist before the first still is written, as QSaveFile creates no
  // directories.
  QDir().mkpath(cacheDirectory_);
  // Each place costs a few megabytes: without a bound the folder only grows.
  [[maybe_unused]] QFuture<int> trimming = QtConcurrent::run([dir = cacheDirectory_] { return trimCache(dir, kCacheBytes); });
}

// Static and given its own copy of the path, so the worker that runs it does not depend on the
// service staying alive. With the 512 MiB limit it starts above 512 and stops at 384, which leaves
// room for new stills before the next trim. A file that cannot be removed still counts, and the
// loop goes on to the next.
int MapFlightSnapshotService::trimCache(const QString& directory, qint64 maxBytes) {
  // QDir::Time lists the newest first; Reversed is what makes the loop below drop the oldest.
  QFileInfoList files = QDir(directory).entryInfoList({QStringLiteral("*.png")}, QDir::Files, QDir::Time | QDir::Reversed);
  qint64 total = 0;
  for (const QFileInfo& file : files) total += file.size();
  if (total <= maxBytes) return 0;
  int removed = 0;
  for (const QFileInfo& file : files) {  // oldest first
    if (total <= maxBytes / 4 * 3) break;
    if (QFile::remove(file.filePath())) {
      total -= file.size();
      ++removed;
    }
  }
  return removed;
}

// Does not wait for running coroutines: they find their QPointer empty when they resume and leave.
MapFlightSnapshotService::~MapFlightSnapshotService() = default;

QString MapFlightSnapshotService::defaultCacheDirectory() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Orvane/map_flight");
}

// Reading and writing must build the name from the same values, or a still is not found again. The
// altitude is cut to whole metres: the 0.92 rung of a 1,234.5 m flight, 1,135.74 m, is filed under
// 1135.
QString MapFlightSnapshotService::fileName(MapCoordinate center, double altitude, bool dark, const QString& source) {
  return QString::asprintf("%.4f_%.4f_%lld", center.latitude, center.longitude, static_cast<long long>(altitude)) +
         (source.isEmpty() ? QString() : QLatin1Char('_') + source) +
         (dark ? QStringLiteral("_dark.png") : QStringLiteral(".png"));
}

// Asked anew for each request, so a change of the shared base map's tiles takes effect with the
// next one.
std::shared_ptr<mapcanvas::TileCache> MapFlightSnapshotService::currentTiles() const {
  return tiles_ ? tiles_ : mapcanvas::BaseMap::shared().tiles();
}

void MapFlightSnapshotService::prepare(MapCoordinate center, double finalAltitude, bool dark) {
  std::shared_ptr<mapcanvas::TileCache> tiles = currentTiles();
  const QString source = tiles->provider().sourceId();
  // A base map switched on or off is another request for the same place.
  const QString signature = MapFlightTimeline::signature(center.latitude, center.longitude, finalAltitude) +
                            (dark ? QStringLiteral("_dark") : QString()) + source;
  // Before the first request lastSignature_ holds nothing, which equals no signature, so that
  // request passes.
  if (lastSignature_ == signature) return;
  lastSignature_ = signature;
  // Raised before any signal goes out: from here on, work of earlier requests no longer counts as
  // current.
  ++generation_;
  stills_.clear();
  publications_ = 0;
  emit stillsChanged();
  // Already true while an older run is going; that run will leave the flag alone and the newest
  // one lowers it.
  if (!isPreparing_) {
    isPreparing_ = true;
    emit isPreparingChanged();
  }
  const QString credit = tiles->provider().attribution();
  // The task starts at once and nobody awaits it. The coroutine owns its Request, whose shared
  // pointer keeps the tile cache alive while stills are drawn.
  run({generation_, center, MapFlightTimeline::ladder(finalAltitude), dark, source, credit, std::move(tiles)});
}

QCoro::Task<std::optional<MapFlightStill>> MapFlightSnapshotService::cachedFinalStill(MapCoordinate center,
                                                                                    double finalAltitude,
                                                                                    bool dark) const {
  const mapcanvas::TileProvider& provider = currentTiles()->provider();
  // The ladder ends with the clamped final altitude, so asking for 100 m looks for the 700 m
  // still.
  const double altitude = MapFlightTimeline::ladder(finalAltitude).back();
  const QString path = cacheDirectory_ + QLatin1Char('/') + fileName(center, altitude, dark, provider.sourceId());
  QFuture<std::optional<MapFlightStill>> reading =
      QtConcurrent::run([path, altitude, credit = provider.attribution()]() -> std::optional<MapFlightStill> {
        if (!QFile::exists(path)) return std::nullopt;
        QImage image = QImageReader(path).read();
        if (image.isNull()) return std::nullopt;
        return MapFlightStill{altitude, std::move(image), credit};
      });
  co_return co_await reading;
}

QCoro::Task<> MapFlightSnapshotService::run(Request request) {
  QPointer<MapFlightSnapshotService> self(this);
  // Stills of earlier runs first, each read on a worker of its own; a file that does not decode
  // is not a still (it came from elsewhere: ours are written whole) and is drawn again.
  std::vector<QFuture<std::optional<QImage>>> reads;
  // Every read is started before the first is awaited, so the files load side by side.
  for (double altitude : request.ladder) {
    const QString path =
        cacheDirectory_ + QLatin1Char('/') + fileName(request.center, altitude, request.dark, request.source);
    reads.push_back(QtConcurrent::run([path]() -> std::optional<QImage> {
      if (!QFile::exists(path)) return std::nullopt;
      QImage image = QImageReader(path).read();
      if (image.isNull()) QFile::remove(path);
      return image;
    }));
  }
  CachedPass pass;
  for (size_t i = 0; i < reads.size(); ++i) {
    std::optional<QImage> image = co_await reads[i];
    if (!self) co_return;
    if (image && !image->isNull()) pass.found.push_back({request.ladder[i], std::move(*image), request.credit});
    else pass.missing.push_back(request.ladder[i]);
  }
  if (!isCurrent(request.generation)) co_return;
  if (!pass.found.empty()) publish(request.generation, std::move(pass.found));
  // Every missing still at once; each publishes itself when drawn.
  std::vector<QCoro::Task<>> renders;
  for (double altitude : pass.missing) renders.push_back(render(request, altitude));
  for (QCoro::Task<>& rendering : renders) co_await std::move(rendering);
  // An overtaken run leaves isPreparing_ up, because the newer run is still at work and will lower
  // it.
  if (!self || !isCurrent(request.generation)) co_return;
  isPreparing_ = false;
  emit isPreparingChanged();
}

// Takes the request by value, as the coroutine's frame must hold its own copy across the waits.
QCoro::Task<> MapFlightSnapshotService::render(Request request, double altitude) {
  QPointer<MapFlightSnapshotService> self(this);
  mapcanvas::SnapshotOptions options;
  options.camera = mapcanvas::Camera{{request.center.latitude, request.center.longitude}, altitude};
  options.size = QSize(kWidth, kHeight);
  options.dark = request.dark;
  mapcanvas::MapSnapshotter snapshotter(options, request.tiles);
  QCoro::Task<mapcanvas::MapSnapshot> drawing = snapshotter.start();
  const mapcanvas::MapSnapshot snapshot = co_await std::move(drawing);
  if (!self || snapshot.isNull()) co_return;
  // An overtaken request skips only the publishing; its finished picture still goes to disk below.
  if (isCurrent(request.generation)) publish(request.generation, {{altitude, snapshot.image(), snapshot.attribution()}});
  // A picture with tiles missing is shown but not kept, so the next run draws it again.
  if (!snapshot.isFullyRendered()) co_return;
  const QString path =
      cacheDirectory_ + QLatin1Char('/') + fileName(request.center, altitude, request.dark, request.source);
  QFuture<bool> writing = QtConcurrent::run(writeStill, path, snapshot.image());
  // run() awaits this task, so isPreparing stays true until the file has been dealt with.
  co_await writing;
}

void MapFlightSnapshotService::publish(quint64 generation, std::vector<MapFlightStill> stills) {
  if (!isCurrent(generation)) return;
  for (MapFlightStill& still : stills) {
    // Stills compare by altitude alone, so the first one published for a rung stays and a later
    // one is dropped.
    if (std::find(stills_.begin(), stills_.end(), still) == stills_.end()) stills_.push_back(std::move(still));
  }
  // Renders finish in no fixed order, and the ladder itself ends with 0.92 × the final altitude
  // before the final altitude, so the list is sorted after each addition.
  std::stable_sort(stills_.begin(), stills_.end(),
                   [](const MapFlightStill& a, const MapFlightStill& b) { return a.altitude > b.altitude; });
  ++publications_;
  emit stillsChanged();
}
