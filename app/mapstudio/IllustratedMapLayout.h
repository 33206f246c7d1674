#pragma once

#include "CityMapBlueprint.h"
#include "InteractiveLandmarkPopoverData.h"

#include <QHash>
#include <QPainterPath>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QTransform>

#include <optional>
#include <utility>
#include <vector>

// Where things go on the illustrated memory map and what its taps and gestures produce: pure
// functions of the poster's inputs, shared by the painter, the interactive view and the sheet.
// Points are poster canvas points unless they are called unit points (fractions of the canvas).
namespace IllustratedMapLayout {

using PlacedStop = std::pair<CityMapStopPin, QPointF>;
using PlacedLandmark = std::pair<DiscoveredRegionalLandmark, QPointF>;

// Every stop, in blueprint order, at its unit point scaled to the canvas, or on a zig-zag across
// the middle when it has none.
std::vector<PlacedStop> placeStops(const std::vector<CityMapStopPin>& stops, const QHash<QString, QPointF>& unitPoints,
                                   QSizeF canvas);
// At most six landmarks well inside the poster and clear of the stops and of each other.
std::vector<PlacedLandmark> placeLandmarks(const std::vector<DiscoveredRegionalLandmark>& landmarks,
                                           const std::vector<PlacedStop>& stops, QSizeF canvas);
// The route's canvas points: the route when it has two points or more, else the stops.
std::vector<QPointF> routePoints(const std::vector<QPointF>& routeUnitPoints, const std::vector<PlacedStop>& stops,
                                 QSizeF canvas);
// Legs bowed alternately to either side; empty under two points.
QPainterPath routePath(const std::vector<QPointF>& points);

// "label · time", or the label alone.
QString pinLabel(const CityMapStopPin& stop);
// Pins are numbered from 1 only when there are two or more.
std::optional<int> badgeNumber(int index, int stopCount);

enum class StopTap { Pin, Chip, Stroll };
InteractiveLandmarkPopoverData stopPopover(const CityMapBlueprint& blueprint, const CityMapStopPin& stop, int index,
                                           QPointF point, const QHash<QString, QString>& memories, StopTap tap);
QString landmarkDistanceLine(const CityMapBlueprint& blueprint, const MapCoordinate& coordinate);
InteractiveLandmarkPopoverData landmarkPopover(const CityMapBlueprint& blueprint,
                                               const DiscoveredRegionalLandmark& landmark, QPointF point);
// The sheet's landmark chip: the landmark at its unit point on the current canvas.
InteractiveLandmarkPopoverData landmarkChipPopover(const CityMapBlueprint& blueprint,
                                                   const DiscoveredRegionalLandmark& landmark, QSizeF canvas);

// Camera rules of the stage.
struct Camera {
  double zoom = 1;
  QPointF offset;

  bool operator==(const Camera&) const = default;
};
QPointF dragOffset(QPointF startOffset, QPointF translation, double zoom, QSizeF canvas);
Camera magnify(Camera camera, double factorDelta);
Camera pan(Camera camera, QPointF delta, QSizeF canvas);
Camera chipFocus(Camera camera, QPointF stopPoint, QSizeF canvas);
// The sheet's zoom buttons.
Camera zoomIn(Camera camera);
Camera zoomOut(Camera camera);
QString zoomReadout(double zoom);

// Canvas point → where the stage draws it: zoom about the centre, offset, then for 3D a tilt of
// up to 18° (tilt 0 … 1) about the horizontal axis with perspective. Its inverse maps clicks back
// onto the map.
QTransform stageTransform(const Camera& camera, double tilt, QSizeF canvas);

}  // namespace IllustratedMapLayout
