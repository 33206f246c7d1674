#pragma once

#include "mapcanvas/Camera.h"
#include "mapcanvas/MapSnapshot.h"
#include "mapcanvas/TileCache.h"

#include <QSize>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace mapcanvas {

struct SnapshotOptions {
  // What to show: the camera's view, or a map area whole when set.
  Camera camera{{31.23, 121.47}, 18'000'000};
  std::optional<MapRect> mapRect;
  QSize size{560, 360};  // logical pixels
  qreal devicePixelRatio = 1;
  bool dark = false;
  bool showsPlaceLabels = true;
  // How long to wait for tiles before drawing what there is.
  std::chrono::milliseconds timeout{8000};
};

// Renders a region of the base map to an image, through the same tile cache as the maps, so a
// snapshot also leaves its tiles cached (rendering and dropping one warms the cache for a view that
// will go there). Tiles are waited for up to the timeout, then the picture is put together on a
// worker thread. The task may outlive the snapshotter; cancel() ends it with a null snapshot.
class MapSnapshotter {
 public:
  explicit MapSnapshotter(SnapshotOptions options, std::shared_ptr<TileCache> tiles = nullptr);
  ~MapSnapshotter();

  QCoro::Task<MapSnapshot> start();
  void cancel();

  // The view the options describe.
  static Viewport viewportFor(const SnapshotOptions& options);
  // Whether every tile the snapshot needs is held already.
  static bool isCached(const SnapshotOptions& options, TileCache& tiles);

 private:
  struct State {
    SnapshotOptions options;
    std::shared_ptr<TileCache> tiles;
    std::atomic<bool> cancelled{false};
  };
  static QCoro::Task<MapSnapshot> run(std::shared_ptr<State> state);

  std::shared_ptr<State> state_;
};

}  // namespace mapcanvas
