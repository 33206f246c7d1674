/*
 * Gives the canvas tests tiles and dated photos without a network or image files. A tile request
 * is answered from a timer, with a flat image or a failure, so nothing arrives until the event
 * loop runs.
 */
#include "MapCanvasTestSupport.h"

#include "mapcanvas/TileKey.h"

#include <QImage>
#include <QTimer>

void FlatTiles::request(const mapcanvas::TileKey& key) {
  // Both fail and color are read when the timer fires, not when the tile is requested. Having this
  // as context drops the answer if the provider is gone by then.
  QTimer::singleShot(0, this, [this, key] {
    if (fail) {
      emit tileFailed(key, QStringLiteral("offline"));
      return;
    }
    QImage image(key.pixelSize(), key.pixelSize(), QImage::Format_RGB32);
    image.fill(color);
    emit tileReady(key, image);
  });
}

std::shared_ptr<mapcanvas::TileCache> FlatTiles::cache(std::shared_ptr<FlatTiles> tiles) {
  return std::make_shared<mapcanvas::TileCache>(std::move(tiles));
}

namespace maptest {

MapPhotoPoint photoAt(const QString& path, double latitude, double longitude, int minutes) {
  const QDateTime when = QDateTime(QDate(2024, 5, 1), QTime(8, 0), Qt::UTC).addSecs(minutes * 60);
  return MapPhotoPoint::make(path, path.section('/', -1), when.toString("yyyy-MM-dd HH:mm:ss"), QStringLiteral("X100V"),
                             std::nullopt, latitude, longitude, std::nullopt, 10.0, 6000, 4000, when);
}

MapTrip tripOf(const QString& id, const std::vector<MapPhotoPoint>& photos) { return MapTrip{id, photos}; }

}  // namespace maptest
