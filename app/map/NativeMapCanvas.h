#pragma once

#include "MapCanvasCoordinator.h"
#include "MapCanvasInput.h"

#include "mapcanvas/MapView.h"
#include "mapcanvas/TileCache.h"

#include <QWidget>

#include <memory>

class MapTileReadinessTracker;
class PhotoMapBubblePinLoader;

// The photo map's live map: the offline map view, opened where the user last left it, kept in step
// with the page's state by its coordinator. The page hands it the whole picture with apply() on
// every change; signals report pin clicks and finished renders.
class NativeMapCanvas : public QWidget {
  Q_OBJECT
 public:
  // tiles: the base map's cache (the program's when none); pinLoader: the bubble thumbnails' loader.
  explicit NativeMapCanvas(QWidget* parent = nullptr, std::shared_ptr<mapcanvas::TileCache> tiles = nullptr,
                           PhotoMapBubblePinLoader* pinLoader = nullptr);
  ~NativeMapCanvas() override;

  // The tracker that hears of the map's loading and rendering; held weakly.
  void setTileTracker(MapTileReadinessTracker* tracker);
  void apply(const MapCanvasInput& input);

  mapcanvas::MapView& mapView() { return *map_; }
  MapCanvasCoordinator& coordinator() { return *coordinator_; }

 signals:
  void photoSelected(const MapPhotoPoint& photo);
  void mapReady(MapCoordinate center);
  void regionReady(MapCoordinate center);

 private:
  std::unique_ptr<MapCanvasCoordinator> coordinator_;
  mapcanvas::MapView* map_;
};
