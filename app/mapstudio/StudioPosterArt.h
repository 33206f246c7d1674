#pragma once

#include "CityMapBlueprint.h"
#include "vision/HandDrawnLandmarkKind.h"
#include "vision/MapRegionTheme.h"

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>
#include <vector>

class QPainter;

// The drawing the poster borrows from the studio's art pieces (pictograms, the walking figure,
// backdrops, compass, paper) and the watercolour stylizer, behind one small surface so the
// poster's composition does not depend on how they draw.
namespace StudioPosterArt {

QColor color(const MapPaintColor& paint, double opacity = 1);

// A stop's or landmark's marker: pictogram, plate, badge and name.
struct Marker {
  HandDrawnLandmarkKind kind = HandDrawnLandmarkKind::StationDome;
  QString label;
  std::optional<int> badgeNumber;
  bool highlighted = false;
  bool hovered = false;
  // How far the hover lift has come while it springs (0 … 1); none: as `hovered` says.
  std::optional<double> hoverAmount;
  // How far the selection lift has come while it springs (0 … 1); none: as `highlighted` says.
  std::optional<double> highlightAmount;
  QColor accent;
  double scale = 1;
};
// A marker whose column (picture over name) is centred on `centre`.
void drawMarker(QPainter& painter, QPointF centre, const Marker& marker);
// Where that marker takes clicks.
QRectF markerHitRect(QPointF centre, const Marker& marker);

// The walking figure for the walker standing at `position` (nothing without one).
void drawWalker(QPainter& painter, const std::optional<QPointF>& position, double stepPhase, bool facingLeft,
                const QColor& accent);
void drawBackdrop(QPainter& painter, QSizeF size, MapRegionTheme theme, const QColor& accent);
void drawCompass(QPainter& painter, const QRectF& rect, const QColor& accent);
void drawPaperAtmosphere(QPainter& painter, QSizeF size, bool dark, double intensity);

// The watercolour painting of a base-map snapshot; null when it yields nothing. Slow: run it off
// the GUI thread.
QImage stylize(const QImage& snapshot, MapRegionTheme theme, bool night, const QString& cacheKey);

}  // namespace StudioPosterArt
