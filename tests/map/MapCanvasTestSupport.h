#pragma once

#include "map/MapPhotoPoint.h"
#include "map/MapPhotoLibrary.h"
#include "map/MapTrip.h"

#include "photolibrary/PhotoLibraryImageProvider.h"
#include "thumbnails/ThumbnailLoader.h"

#include "ManualClock.h"

#include "mapcanvas/TileCache.h"
#include "mapcanvas/TileProvider.h"

#include <QColor>
#include <QTemporaryDir>

#include <atomic>

#include <memory>
#include <vector>

// Base-map tiles of one flat colour, answered at the next turn of the event loop.
class FlatTiles : public mapcanvas::TileProvider {
 public:
  QColor color{200, 200, 200};
  bool fail = false;
  QString source;  // empty: tiles standing for the offline world
  QString credit;
  int maxZoom = 20;  // and no detail past it
  void request(const mapcanvas::TileKey& key) override;
  int maxConcurrentRequests() const override { return 64; }
  int maximumZoom() const override { return maxZoom; }
  QString sourceId() const override { return source; }
  QString attribution() const override { return credit; }

  static std::shared_ptr<mapcanvas::TileCache> cache(std::shared_ptr<FlatTiles> tiles = std::make_shared<FlatTiles>());
};

// A thumbnail loader of its own, memory seeded by the test, a photo library that has nothing and
// counts what it was asked.
struct TestThumbnails {
  class EmptyLibrary : public PhotoLibraryImageProvider {
   public:
    std::atomic<int> asked{0};
    std::optional<QByteArray> jpegData(const QString&, int) override {
      ++asked;
      return std::nullopt;
    }
  };
  QTemporaryDir dir;
  ManualClock clock;
  EmptyLibrary library;
  std::shared_ptr<ThumbnailMemoryCache> memory = std::make_shared<ThumbnailMemoryCache>(100, 64 << 20);
  ThumbnailLoader loader{dir.filePath("thumbs"), clock, library, memory};
};

// A system photo library with nothing located in it.
class NoMapPhotoLibrary final : public MapPhotoLibrary {
 public:
  QCoro::Task<std::vector<MapPhotoPoint>> fetchGeotaggedPoints(int) override {
    std::vector<MapPhotoPoint> none;
    co_return none;
  }
  QCoro::Task<PhotoLibraryLocationResult> buildLocationPayload(std::function<void(qint64)>) override {
    PhotoLibraryLocationResult none{ApplePhotoLocationPayload{}, std::nullopt};
    co_return none;
  }
};

namespace maptest {
// A located photo at a place, dated minutes after 2024-05-01 08:00 UTC.
MapPhotoPoint photoAt(const QString& path, double latitude, double longitude, int minutes = 0);
MapTrip tripOf(const QString& id, const std::vector<MapPhotoPoint>& photos);
}  // namespace maptest
