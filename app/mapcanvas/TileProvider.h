#pragma once

#include "mapcanvas/TileKey.h"

#include <QImage>
#include <QObject>

namespace mapcanvas {

// A source of base-map tiles. It answers every request later, never inside the call, with
// tileReady or tileFailed, on the thread it lives in. The offline world is the default; a tile
// server or a tile folder can stand behind the same interface.
class TileProvider : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  ~TileProvider() override;

  virtual void request(const TileKey& key) = 0;
  // The request is no longer needed; an answer may still come.
  virtual void cancel(const TileKey& key);
  // How many requests may run at once.
  virtual int maxConcurrentRequests() const { return 8; }
  // The deepest level it has tiles for; deeper views show these enlarged.
  virtual int maximumZoom() const { return 20; }
  // Past this level the tiles add nothing; a map says so with detailNote() when it has one.
  virtual int detailZoom() const { return maximumZoom(); }
  virtual QString detailNote() const { return {}; }
  // Whether the map should add the offline world's city names over these tiles (tiles of a tile
  // server carry their own).
  virtual bool showsPlaceLabels() const { return false; }
  // The credit the source asks to be shown on the map; empty when none is owed.
  virtual QString attribution() const { return {}; }
  // Names the source for pictures kept on disk that were drawn from its tiles; empty for the
  // offline world.
  virtual QString sourceId() const { return {}; }

 signals:
  void tileReady(const mapcanvas::TileKey& key, const QImage& image);
  void tileFailed(const mapcanvas::TileKey& key, const QString& error);
};

}  // namespace mapcanvas
