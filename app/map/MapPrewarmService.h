#pragma once

#include "vision/MapCoordinate.h"

#include "mapcanvas/Geo.h"
#include "mapcanvas/MapSnapshotter.h"
#include "mapcanvas/TileCache.h"

#include <QImage>
#include <QSize>

#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

// One-shot pictures of the base map around a place, drawn off the GUI thread through the maps'
// own tile cache.
namespace MapPrewarmService {

// The map area around `center` that is `heightMeters` high and as wide as `size`'s shape asks.
mapcanvas::MapRect region(MapCoordinate center, double heightMeters, QSize size);
// A snapshot of a region 0.94 × `meters` high, as wide as the picture's shape asks.
mapcanvas::SnapshotOptions optionsFor(MapCoordinate center, double meters, QSize size = {1440, 920});
// The picture, or none when it could not be drawn (an unusable place, a cancelled draw).
QCoro::Task<std::optional<QImage>> snapshot(MapCoordinate center, double meters, QSize size = {1440, 920},
                                            std::shared_ptr<mapcanvas::TileCache> tiles = nullptr);
// The same, handed to `completion` on the main thread.
void snapshot(MapCoordinate center, double meters, QSize size, std::function<void(std::optional<QImage>)> completion,
              std::shared_ptr<mapcanvas::TileCache> tiles = nullptr);

}  // namespace MapPrewarmService
