/*
 * Turns a requested view into one map snapshot whose drawing goes through the TileCache given at
 * construction. prewarm() derives a key, drops the render in flight and launches run(), which
 * waits for the picture, keeps it under that key and emits prewarmed. activeKey_ links the two:
 * run() checks it again after its wait and leaves all state alone when it no longer matches.
 */
#include "MapNeighborTilePrewarmer.h"

#include "MapPrewarmService.h"

#include "mapcanvas/Geo.h"

#include <QPointer>

#include <algorithm>
#include <chrono>
#include <cmath>

using namespace mapcanvas;

namespace {
bool validCenter(MapCoordinate c) { return mapcanvas::Coordinate{c.latitude, c.longitude}.isValid(); }
}  // namespace

MapNeighborTilePrewarmer::MapNeighborTilePrewarmer(std::shared_ptr<TileCache> tiles, QObject* parent)
    : QObject(parent), tiles_(std::move(tiles)) {}

MapNeighborTilePrewarmer::~MapNeighborTilePrewarmer() { cancel(); }

QString MapNeighborTilePrewarmer::cacheKey(MapCoordinate center, double altitude) {
  const long long lat = std::llround(center.latitude * 250), lon = std::llround(center.longitude * 250);
  // Altitude 1000 gives log2 9.97, so level 10; the comparison is false for NaN, which therefore
  // counts as 200, level 8.
  const long long level = std::llround(std::log2(altitude >= 200 ? altitude : 200.0));
  return QString::number(lat) + QLatin1Char('_') + QString::number(lon) + QLatin1Char('_') + QString::number(level);
}

QSize MapNeighborTilePrewarmer::snapshotSize(QSizeF viewportSize) {
  return {int(std::clamp(0.55 * viewportSize.width(), 320.0, 640.0)),
          int(std::clamp(0.55 * viewportSize.height(), 220.0, 420.0))};
}

SnapshotOptions MapNeighborTilePrewarmer::optionsFor(MapCoordinate center, double altitude, QSizeF viewportSize) {
  SnapshotOptions options;
  options.size = snapshotSize(viewportSize);
  // Non-finite altitudes are replaced before the clamp, because std::clamp would let NaN through.
  const double clamped = std::clamp(std::isfinite(altitude) ? altitude : 1'800.0, 600.0, 8'000'000.0);
  options.mapRect = MapPrewarmService::region(center, 0.92 * clamped, options.size);
  options.camera = Camera{{center.latitude, center.longitude}, clamped};
  options.showsPlaceLabels = true;
  options.timeout = std::chrono::milliseconds(6000);
  return options;
}

bool MapNeighborTilePrewarmer::hasCached(MapCoordinate center, double altitude) const {
  return validCenter(center) && cache_.contains(cacheKey(center, altitude));
}

void MapNeighborTilePrewarmer::prewarm(MapCoordinate center, double altitude, QSizeF viewportSize) {
  if (!validCenter(center)) return;
  const QString key = cacheKey(center, altitude);
  if (cache_.contains(key) || activeKey_ == key) return;
  cancel();
  // Set before run(), which starts at once and compares this key after its wait.
  activeKey_ = key;
  active_ = std::make_shared<MapSnapshotter>(optionsFor(center, altitude, viewportSize), tiles_);
  run(key, active_);
}

QCoro::Task<> MapNeighborTilePrewarmer::run(QString key, std::shared_ptr<MapSnapshotter> snapshotter) {
  QPointer<MapNeighborTilePrewarmer> self(this);
  const MapSnapshot snapshot = co_await snapshotter->start();
  // self is tested first, since activeKey_ may only be read while the object still lives.
  if (!self || activeKey_ != key) co_return;  // a newer place took over
  // The QCache owns the image. A null snapshot is not stored, so a later prewarm() of the view
  // draws again.
  if (!snapshot.isNull()) cache_.insert(key, new QImage(snapshot.image()));
  active_.reset();
  activeKey_.reset();
  emit prewarmed(key);
}

void MapNeighborTilePrewarmer::cancel() {
  if (active_) active_->cancel();
  active_.reset();
  activeKey_.reset();
}
