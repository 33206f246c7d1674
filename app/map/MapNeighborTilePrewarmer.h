#pragma once

#include "vision/MapCoordinate.h"

#include "mapcanvas/MapSnapshotter.h"
#include "mapcanvas/TileCache.h"

#include <QCache>
#include <QImage>
#include <QObject>
#include <QSizeF>

#include <memory>
#include <optional>

// Draws one unseen, low-priority snapshot around where playback goes next, so the base map's
// tiles are in the cache by the time the camera arrives. Views are keyed on a 1/250° grid and the
// altitude's power of two; the last six are remembered, one is drawn at a time, a new place
// cancels the one in flight. Main thread.
class MapNeighborTilePrewarmer : public QObject {
  Q_OBJECT
 public:
  explicit MapNeighborTilePrewarmer(std::shared_ptr<mapcanvas::TileCache> tiles = nullptr, QObject* parent = nullptr);
  ~MapNeighborTilePrewarmer() override;

  // "lat250_lon250_log2(altitude)", altitudes under 200 m counting as 200.
  static QString cacheKey(MapCoordinate center, double altitude);
  // The snapshot drawn for a viewport: 0.55 of it, 320–640 × 220–420 points.
  static QSize snapshotSize(QSizeF viewportSize);
  // What the snapshot shows: a region 0.92 × the altitude (600–8,000,000 m) high, as wide as the
  // picture's shape asks.
  static mapcanvas::SnapshotOptions optionsFor(MapCoordinate center, double altitude, QSizeF viewportSize);

  bool hasCached(MapCoordinate center, double altitude) const;
  void prewarm(MapCoordinate center, double altitude, QSizeF viewportSize = {560, 360});
  void cancel();
  const std::optional<QString>& activeKey() const { return activeKey_; }

 signals:
  void prewarmed(const QString& key);

 private:
  QCoro::Task<> run(QString key, std::shared_ptr<mapcanvas::MapSnapshotter> snapshotter);

  std::shared_ptr<mapcanvas::TileCache> tiles_;
  QCache<QString, QImage> cache_{6};
  std::shared_ptr<mapcanvas::MapSnapshotter> active_;
  std::optional<QString> activeKey_;
};
