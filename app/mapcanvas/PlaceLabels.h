#pragma once

#include "mapcanvas/Viewport.h"
#include "mapcanvas/WorldData.h"

#include <QCache>
#include <QHash>
#include <QImage>
#include <QRectF>
#include <QRegion>

#include <memory>
#include <vector>

class QPainter;

namespace mapcanvas {

// City names over the base map. For each whole zoom level the cities are placed once, most
// populous (and capitals) first, leaving out any whose name would overlap one already placed; a
// view between two levels shows the lower level's set, which only spreads further apart as it
// grows, so names never collide and never jump while the map pans. Placing takes a while, so it
// happens when the object is made, on a worker thread for the shared one; after that only the
// name images change, on the main thread.
class PlaceLabels {
 public:
  // One name ready to draw: its image (device pixels) and where its top-left corner goes.
  struct Placed {
    QPointF topLeft;
    QImage image;
  };

  explicit PlaceLabels(std::shared_ptr<const WorldData> world);
  // Over the shared world data once prepareShared() has run; null before. Never waits.
  static PlaceLabels* shared();
  // Loads the shared world data and places its names, once (any thread; others wait for it).
  static void prepareShared();

  // The names showing in a view, in drawing order. Drawing a name's image the first time costs; with
  // `maxNewImages` at or above 0 only that many are drawn now, the others left out and counted in
  // `left`, for a moving map to show them a frame or two later.
  std::vector<Placed> layout(const Viewport& viewport, bool dark, qreal devicePixelRatio, int maxNewImages = -1,
                             int* left = nullptr);
  // Draws them, only those wholly inside `within` when it is given; returns how many were left out.
  int draw(QPainter& painter, const Viewport& viewport, bool dark, int maxNewImages = -1,
           const QRegion& within = QRegion());
  // Keeps the names that lie wholly inside an area of the view (where the offline map shows
  // through another base map).
  static void keepInside(std::vector<Placed>& placed, const QRegion& area);

  // The places named at a zoom level (indexes into the world's places), for tests.
  std::vector<int> placesAtLevel(int level);

 private:
  struct Label {
    int place;
    MapPoint point;
    QRectF box;  // around the point, in pixels
  };
  struct Level {
    std::vector<Label> labels;
    QHash<quint64, std::vector<int>> buckets;  // 256-pixel cells of the level → labels
  };
  static constexpr int kMaxLevel = 12;
  const Level& level(int z) const;
  void place(int z);
  bool eligible(const Place& place, int z) const;
  QImage image(int place, bool dark, qreal devicePixelRatio);
  static QString imageKey(int place, bool dark, qreal devicePixelRatio);

  std::shared_ptr<const WorldData> world_;
  std::vector<int> order_;      // places in placing order
  std::vector<QRectF> boxes_;   // each place's name box around its point
  std::vector<Level> levels_;
  QCache<QString, QImage> images_{800};
};

}  // namespace mapcanvas
