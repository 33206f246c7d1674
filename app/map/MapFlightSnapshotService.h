#pragma once

#include "vision/MapCoordinate.h"
#include "MapFlightStill.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

namespace mapcanvas {
class TileCache;
}

// The stills of the fly-in for one place: straight-down pictures of the base map from the
// ladder of altitudes down to the flight's end. Stills drawn in an earlier run come from the disk
// cache, all in one step; missing ones are drawn together and published as each arrives, then
// written to the cache whole (a file is either complete or absent). Only the newest request may
// publish: an older one's stills are dropped (those it was drawing are still kept on disk).
class MapFlightSnapshotService : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool isPreparing READ isPreparing NOTIFY isPreparingChanged)
 public:
  static constexpr int kWidth = 1600;
  static constexpr int kHeight = 1200;

  // cacheDirectory: where stills are kept, "Orvane/map_flight" in the user's data folder when
  // empty; created now (a failure only means every still is drawn again). tiles: the base map's
  // cache, the program's when none.
  explicit MapFlightSnapshotService(QString cacheDirectory = {}, std::shared_ptr<mapcanvas::TileCache> tiles = nullptr,
                                    QObject* parent = nullptr);
  ~MapFlightSnapshotService() override;

  static QString defaultCacheDirectory();
  // The cache is kept under this many bytes: a new service trims it, oldest stills first.
  static constexpr qint64 kCacheBytes = 512LL << 20;
  // Removes the oldest stills of `directory` until what is left holds at most three quarters of
  // `maxBytes`, when it holds more than `maxBytes`; gives how many went.
  static int trimCache(const QString& directory, qint64 maxBytes);
  // "39.9042_116.4074_8000000.png"; the dark map's stills end in "_dark", and stills of a tile
  // server's base map carry its source ("…_8000000_<source>.png").
  static QString fileName(MapCoordinate center, double altitude, bool dark, const QString& source = {});

  // Asks for the ladder that ends `finalAltitude` metres above `center`; the same request as the
  // last one accepted (same place to four decimals, same whole metres, same theme) is ignored.
  void prepare(MapCoordinate center, double finalAltitude, bool dark = false);

  // The still a fly-in to this place left at the end of its ladder: the view the live map shows
  // once it has arrived there, with its credit. Read from the cache on a worker; none when that
  // place was never flown to (or its file does not decode). Draws nothing and leaves the current
  // request alone.
  QCoro::Task<std::optional<MapFlightStill>> cachedFinalStill(MapCoordinate center, double finalAltitude,
                                                              bool dark) const;

  // The current request's stills, highest first.
  const std::vector<MapFlightStill>& stills() const { return stills_; }
  bool isPreparing() const { return isPreparing_; }
  QString cacheDirectory() const { return cacheDirectory_; }
  // How many times stills were published for the current request; for tests and the bench.
  int publications() const { return publications_; }

 signals:
  void stillsChanged();
  void isPreparingChanged();

 private:
  struct Request {
    quint64 generation;
    MapCoordinate center;
    std::vector<double> ladder;
    bool dark;
    QString source;
    QString credit;
    std::shared_ptr<mapcanvas::TileCache> tiles;
  };
  // The tiles stills are drawn from now: the given cache, else the program's base map.
  std::shared_ptr<mapcanvas::TileCache> currentTiles() const;
  QCoro::Task<> run(Request request);
  QCoro::Task<> render(Request request, double altitude);
  // Adds stills not yet held, keeping the list highest first.
  void publish(quint64 generation, std::vector<MapFlightStill> stills);
  bool isCurrent(quint64 generation) const { return generation == generation_; }

  QString cacheDirectory_;
  std::shared_ptr<mapcanvas::TileCache> tiles_;
  std::vector<MapFlightStill> stills_;
  bool isPreparing_ = false;
  quint64 generation_ = 0;
  std::optional<QString> lastSignature_;
  int publications_ = 0;
};
