#pragma once

#include "MapCameraMove.h"
#include "MapPhotoPoint.h"
#include "MapTrip.h"
#include "MapVisualLayerMode.h"
#include "MapZoomCommand.h"

#include <QString>
#include <QUuid>

#include <optional>
#include <vector>

// The whole picture the photo map page hands its canvas on every update; the canvas works out
// what changed and touches only that.
struct MapCanvasInput {
  std::vector<MapPhotoPoint> photos;  // pinned and fed to the heat glow; each path at most once
  std::vector<MapTrip> trips;         // drawn as arcs
  QUuid indexRevision;                // a new one refreshes all content
  std::optional<QString> selectedPhotoID;  // a file path
  std::optional<QString> selectedTripID;
  MapVisualLayerMode visualLayerMode = MapVisualLayerMode::routes;
  bool usePhotoBubbles = true;
  std::optional<MapCameraMove> cameraMove;    // acted on once per token
  std::optional<MapZoomCommand> zoomCommand;  // acted on once per token
  double mapAlpha = 1;
};
