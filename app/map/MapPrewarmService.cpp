/*
 * Draws a still picture of the base map from a centre, a height in metres and a picture size.
 * optionsFor() builds the drawing options around the rectangle from region(), the coroutine
 * snapshot() checks its input and awaits the drawing, and the callback form wraps that coroutine
 * for callers that are not coroutines.
 */
#include "MapPrewarmService.h"

#include <algorithm>
#include <chrono>
#include <cmath>

using namespace mapcanvas;

namespace MapPrewarmService {

MapRect region(MapCoordinate center, double heightMeters, QSize size) {
  // For 1440 × 920 and a height of 940 m the width is about 1471 m. The lower bound of 1 avoids a
  // division by zero.
  const double widthMeters = heightMeters * size.width() / std::max(size.height(), 1);
  const double perMeter = mapPointsPerMeterAtLatitude(center.latitude);
  const MapPoint middle = mapPointFor({center.latitude, center.longitude});
  const double w = widthMeters * perMeter, h = heightMeters * perMeter;
  return MapRect{middle.x - w / 2, middle.y - h / 2, w, h};
}

SnapshotOptions optionsFor(MapCoordinate center, double meters, QSize size) {
  SnapshotOptions options;
  options.size = size;
  options.mapRect = region(center, 0.94 * meters, size);
  options.camera = Camera{{center.latitude, center.longitude}, meters};
  options.showsPlaceLabels = true;
  return options;
}

QCoro::Task<std::optional<QImage>> snapshot(MapCoordinate center, double meters, QSize size,
                                            std::shared_ptr<TileCache> tiles) {
  // NaN would pass the meters <= 0 test, hence the separate finiteness check.
  if (!Coordinate{center.latitude, center.longitude}.isValid() || !std::isfinite(meters) || meters <= 0 ||
      size.isEmpty()) {
    co_return std::nullopt;
  }
  MapSnapshotter snapshotter(optionsFor(center, meters, size), std::move(tiles));
  const MapSnapshot shot = co_await snapshotter.start();
  if (shot.isNull()) co_return std::nullopt;
  co_return shot.image();
}

void snapshot(MapCoordinate center, double meters, QSize size, std::function<void(std::optional<QImage>)> completion,
              std::shared_ptr<TileCache> tiles) {
  // Everything is a parameter and nothing a capture: the coroutine frame keeps its parameters,
  // while captures would end with the lambda.
  auto run = [](MapCoordinate center, double meters, QSize size, std::function<void(std::optional<QImage>)> completion,
                std::shared_ptr<TileCache> tiles) -> QCoro::Task<> {
    QCoro::Task<std::optional<QImage>> drawing = snapshot(center, meters, size, std::move(tiles));
    std::optional<QImage> image = co_await std::move(drawing);
    if (completion) completion(std::move(image));
  };
  // A QCoro task starts at once and runs on after its Task object is dropped.
  run(center, meters, size, std::move(completion), std::move(tiles));
}

}  // namespace MapPrewarmService
