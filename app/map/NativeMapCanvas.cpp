#include "NativeMapCanvas.h"

#include "MapPerf.h"
#include "MapViewportFastStart.h"

#include <QVBoxLayout>

NativeMapCanvas::NativeMapCanvas(QWidget* parent, std::shared_ptr<mapcanvas::TileCache> tiles,
                                 PhotoMapBubblePinLoader* pinLoader)
    : QWidget(parent), coordinator_(std::make_unique<MapCanvasCoordinator>(pinLoader)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  map_ = new mapcanvas::MapView(this, std::move(tiles));
  layout->addWidget(map_);
  MapPerf::startWatchdog();
  map_->setCamera(MapViewportFastStart::initialCamera(), false);
  coordinator_->attach(map_);
  coordinator_->onSelectPhoto = [this](const MapPhotoPoint& photo) { emit photoSelected(photo); };
  coordinator_->onMapReady = [this](MapCoordinate c) { emit mapReady(c); };
  coordinator_->onRegionReady = [this](MapCoordinate c) { emit regionReady(c); };
}

NativeMapCanvas::~NativeMapCanvas() { map_->setDelegate(nullptr); }

void NativeMapCanvas::setTileTracker(MapTileReadinessTracker* tracker) { coordinator_->setTileTracker(tracker); }

void NativeMapCanvas::apply(const MapCanvasInput& input) {
  map_->setMapAlpha(input.mapAlpha);
  coordinator_->sync(input.photos, input.trips, input.indexRevision, input.selectedPhotoID, input.selectedTripID,
                     input.visualLayerMode, input.usePhotoBubbles);
  if (input.cameraMove) coordinator_->apply(*input.cameraMove);
  if (input.zoomCommand) coordinator_->apply(*input.zoomCommand);
}
