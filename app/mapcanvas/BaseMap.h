#pragma once

#include "mapcanvas/TileCache.h"

#include <QObject>
#include <QString>

#include <memory>

namespace mapcanvas {

// The base map the program's maps and snapshots draw on: the offline world, or the raster tile
// server the user switched on in the settings, drawn over the offline world wherever it has no
// tile (still loading, failed, or the server out of reach). It follows the settings as they
// change; maps made without a cache of their own follow it. Main thread only.
class BaseMap : public QObject {
  Q_OBJECT
 public:
  static BaseMap& shared();

  // The tiles to draw now.
  std::shared_ptr<TileCache> tiles() const { return tiles_; }
  bool isTileServer() const { return tiles_ != TileCache::shared(); }
  // Where a tile server's tiles are kept: the program's cache folder.
  static QString cacheDirectory();
  // The credit shown for a tile server: the one the user gave, else the server's host.
  static QString attributionFor(const QString& urlTemplate, const QString& given);
  // Reads the settings again (they are followed on their own; tests call it).
  void reload();

 signals:
  // The base map changed: everything drawn from tiles is to be drawn again.
  void changed();

 private:
  BaseMap();

  QString signature_;
  std::shared_ptr<TileCache> tiles_;
};

}  // namespace mapcanvas
