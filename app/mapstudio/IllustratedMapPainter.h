#pragma once

#include "CityMapBlueprint.h"
#include "IllustratedMapLayout.h"
#include "InteractiveLandmarkPopoverData.h"
#include "MapPosterAspect.h"

#include <QHash>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <optional>
#include <vector>

class QPainter;

// Everything one illustrated memory-map poster shows, as the studio sheet holds it.
struct PosterScene {
  CityMapBlueprint blueprint;
  MapPosterAspect aspect = MapPosterAspect::Landscape16x10;
  QImage stylizedMap;
  // The credit of the tile server whose tiles the base map was painted from; empty for the
  // offline map. Every picture of the poster carries it.
  QString mapCredit;
  QHash<QString, QPointF> stopScreenPoints;  // unit points by stop id
  std::vector<QPointF> routeScreenPoints;    // unit points
  std::vector<DiscoveredRegionalLandmark> landmarks;
  QHash<QString, QImage> stopImages;  // by photo path
  QHash<QString, QString> stopAIMemories;
  std::optional<InteractiveLandmarkPopoverData> selectedItem;
  IllustratedMapLayout::Camera camera;
  bool is3DMode = false;
  // How far the 3D tilt has come while it springs, 0 … 1; none: as is3DMode says.
  std::optional<double> tilt;
  bool isNightMode = false;
  std::optional<QPointF> walkerPosition;
  double walkerPhase = 0;
  bool walkerFacingLeft = false;
  std::optional<QString> hoveredID;
  // Markers whose hover lift is still springing, by id (0 … 1).
  QHash<QString, double> hoverAmounts;
  // Markers whose selection lift is springing or held, by id (0 … 1); a marker missing here is
  // raised as far as its selection says.
  QHash<QString, double> highlightAmounts;
  // How far the switch to night has come while it springs (0 day … 1 night); none: as
  // isNightMode says.
  std::optional<double> nightAmount;
  // How far the popover card has come in from the bottom edge (0 … 1) as it enters or leaves.
  double popoverPresence = 1;
};

// Paints a poster in its canvas points: the stage (base map, paper, backdrop, route, landmarks,
// pins, the walking figure) under the camera, and the fixed chrome over it. The preview and the
// export use the same painting; the export is drawn flat, without the switch, popover and figure.
namespace IllustratedMapPainter {

// Where the chrome's parts sit; the interactive view hit-tests them.
struct Chrome {
  QRectF titleCard;
  QRectF dayButton;
  QRectF nightButton;
  QRectF seal;
  QRectF compass;
  QRectF caption;
  QRectF credit;  // null without a credit
  QRectF popover;
  QRectF popoverClose;
  std::vector<std::pair<int, QRectF>> chips;  // stop index and its card
};
Chrome layoutChrome(const PosterScene& scene, bool interactive);

void paint(QPainter& painter, const PosterScene& scene, bool interactive);
// Parts of it, so a view can keep what does not move while the figure walks: the stage under
// the figure, the figure, and the chrome over both (each clipped to the poster's corners).
enum Layers { Stage = 1, Walker = 2, ChromeLayer = 4 };
void paintLayers(QPainter& painter, const PosterScene& scene, bool interactive, Layers layers);
// The poster alone, flat, at `scale` pixels per canvas point.
QImage render(const PosterScene& scene, double scale);

QColor routeColor(const PosterScene& scene);

}  // namespace IllustratedMapPainter
