#include "MapSnapshotter.h"

#include "mapcanvas/BaseMap.h"
#include "mapcanvas/PlaceLabels.h"
#include "mapcanvas/TileLayer.h"

#include "design/DS.h"

#include <QElapsedTimer>
#include <QPainter>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotimer.h>

#include <algorithm>

namespace mapcanvas {

MapSnapshotter::MapSnapshotter(SnapshotOptions options, std::shared_ptr<TileCache> tiles)
    : state_(std::make_shared<State>()) {
  state_->options = std::move(options);
  state_->tiles = tiles ? std::move(tiles) : BaseMap::shared().tiles();
}

MapSnapshotter::~MapSnapshotter() = default;

void MapSnapshotter::cancel() { state_->cancelled = true; }

QCoro::Task<MapSnapshot> MapSnapshotter::start() { return run(state_); }

Viewport MapSnapshotter::viewportFor(const SnapshotOptions& options) {
  const QSizeF size(std::max(options.size.width(), 1), std::max(options.size.height(), 1));
  if (options.mapRect && !options.mapRect->isEmpty()) {
    const MapRect& r = *options.mapRect;
    const double scale = std::min(size.width() / r.width, size.height() / r.height);
    return Viewport(r.center(), zoomForZoomScale(scale), size).clamped();
  }
  return Viewport::fromCamera(options.camera, size);
}

bool MapSnapshotter::isCached(const SnapshotOptions& options, TileCache& tiles) {
  const auto c = TileLayer::coverage(viewportFor(options), tiles, TileLayer::tileScaleFor(options.devicePixelRatio),
                                     options.dark);
  return c.missing == 0 && c.failed == 0;
}

namespace {

// How long a snapshot waits for the offline world to fill a tile server's holes.
constexpr std::chrono::milliseconds kFallbackWait{4000};

QImage compose(QSize size, qreal dpr, QColor background, const std::vector<TileLayer::Piece>& pieces,
               const std::vector<PlaceLabels::Placed>& labels) {
  QImage image(QSize(int(std::ceil(size.width() * dpr)), int(std::ceil(size.height() * dpr))),
               QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(dpr);
  image.fill(background);
  QPainter painter(&image);
  TileLayer::drawPieces(painter, pieces, true);
  for (const PlaceLabels::Placed& label : labels) painter.drawImage(label.topLeft, label.image);
  return image;
}

}  // namespace

QCoro::Task<MapSnapshot> MapSnapshotter::run(std::shared_ptr<State> state) {
  const SnapshotOptions options = state->options;
  const Viewport viewport = viewportFor(options);
  const int scale = TileLayer::tileScaleFor(options.devicePixelRatio);
  TileCache& tiles = *state->tiles;
  // The cache's client while tiles are wanted; gone (and forgotten) when the task ends.
  QObject client;
  tiles.want(&client, TileLayer::needed(viewport, scale, options.dark, tiles.provider().maximumZoom()));
  QTimer wake;
  wake.setSingleShot(true);
  QObject::connect(&tiles, &TileCache::tileArrived, &wake, [&wake] { wake.start(0); });
  QObject::connect(&tiles, &TileCache::tileFailed, &wake, [&wake] { wake.start(0); });
  QElapsedTimer waited;
  waited.start();
  TileLayer::Coverage coverage = TileLayer::coverage(viewport, tiles, scale, options.dark);
  while (coverage.missing > 0 && !state->cancelled && waited.elapsed() < options.timeout.count()) {
    // Woken by every tile that comes, and at least every 50 ms to look at the clock.
    wake.start(int(std::clamp<qint64>(options.timeout.count() - waited.elapsed(), 1, 50)));
    co_await qCoro(wake).waitForTimeout();
    coverage = TileLayer::coverage(viewport, tiles, scale, options.dark);
  }
  if (state->cancelled) co_return MapSnapshot(QImage(), viewport, false, QStringLiteral("cancelled"));
  // Where the tile server left holes, the offline world's tiles, drawn in milliseconds.
  QObject fallbackClient;
  if (const auto fallback = tiles.fallback()) {
    const auto standIns = TileLayer::fallbackNeeded(viewport, tiles, scale, options.dark);
    fallback->want(&fallbackClient, standIns);
    QObject::connect(fallback.get(), &TileCache::tileArrived, &wake, [&wake] { wake.start(0); });
    QElapsedTimer standing;
    standing.start();
    auto missing = [&] {
      return std::count_if(standIns.begin(), standIns.end(), [&](const TileKey& k) {
        return !fallback->contains(k) && !fallback->failure(k);
      });
    };
    while (missing() > 0 && !state->cancelled && standing.elapsed() < kFallbackWait.count()) {
      wake.start(50);
      co_await qCoro(wake).waitForTimeout();
    }
    if (state->cancelled) co_return MapSnapshot(QImage(), viewport, false, QStringLiteral("cancelled"));
  }
  QString error;
  if (coverage.missing > 0) error = QStringLiteral("timed out waiting for %1 of %2 tiles").arg(coverage.missing).arg(coverage.needed);
  if (coverage.failed > 0) error = coverage.error;
  auto pieces = TileLayer::pieces(viewport, tiles, scale, options.dark, options.devicePixelRatio);
  std::vector<PlaceLabels::Placed> labels;
  const std::optional<QRegion> namesArea = TileLayer::offlineNamesArea(viewport, tiles, scale, options.dark, coverage);
  if (options.showsPlaceLabels && namesArea) {
    if (PlaceLabels* placeLabels = PlaceLabels::shared()) {
      labels = placeLabels->layout(viewport, options.dark, options.devicePixelRatio);
      if (!namesArea->isEmpty()) PlaceLabels::keepInside(labels, *namesArea);
    }
  }
  const QColor background = DS::Color::canvas.resolve(options.dark);
  // The future is named: GCC destroys temporaries of a co_await expression twice.
  QFuture<QImage> composing = QtConcurrent::run([size = options.size, dpr = options.devicePixelRatio, background,
                                                 pieces = std::move(pieces), labels = std::move(labels)] {
    return compose(size, dpr, background, pieces, labels);
  });
  QImage image = co_await composing;
  if (state->cancelled) co_return MapSnapshot(QImage(), viewport, false, QStringLiteral("cancelled"));
  MapSnapshot snapshot(std::move(image), viewport, error.isEmpty(), error);
  snapshot.setSource(tiles.provider().sourceId(), tiles.provider().attribution());
  co_return snapshot;
}

}  // namespace mapcanvas
