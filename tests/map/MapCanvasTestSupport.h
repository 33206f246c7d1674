#pragma once

#include "map/MapPhotoPoint.h"
#include "map/MapTrip.h"

#include "mapcanvas/TileCache.h"
#include "mapcanvas/TileProvider.h"

#include <QColor>

#include <memory>
#include <vector>

// Base-map tiles of one flat colour, answered at the next turn of the event loop.
class FlatTiles : public mapcanvas::TileProvider {
 public:
  QColor color{200, 200, 200};
  bool fail = false;
  void request(const mapcanvas::TileKey& key) override;
  int maxConcurrentRequests() const override { return 64; }

  static std::shared_ptr<mapcanvas::TileCache> cache(std::shared_ptr<FlatTiles> tiles = std::make_shared<FlatTiles>());
};

namespace maptest {
// A located photo at a place, dated minutes after 2024-05-01 08:00 UTC.
MapPhotoPoint photoAt(const QString& path, double latitude, double longitude, int minutes = 0);
MapTrip tripOf(const QString& id, const std::vector<MapPhotoPoint>& photos);
}  // namespace maptest
