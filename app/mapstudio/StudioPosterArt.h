#pragma once

#include "CityMapBlueprint.h"
#include "HandDrawnLandmarkKind.h"
#include "MapRegionTheme.h"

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

struct Pictogram {
  HandDrawnLandmarkKind kind = HandDrawnLandmarkKind::StationDome;
  QString label;
  std::optional<int> badgeNumber;
  bool highlighted = false;
  bool hovered = false;
  QColor accent;
  double scale = 1;
};
// A marker standing on `base` (the point it marks).
void drawPictogram(QPainter& painter, QPointF base, const Pictogram& pictogram);
// Where a marker on `base` takes clicks.
QRectF pictogramHitRect(QPointF base, double scale);

// The 42 × 48 walking figure centred on `center`.
void drawStroller(QPainter& painter, QPointF center, double stepPhase, bool facingLeft, const QColor& accent);
void drawBackdrop(QPainter& painter, QSizeF size, MapRegionTheme theme, const QColor& accent);
void drawCompass(QPainter& painter, const QRectF& rect, const QColor& accent);
void drawPaperAtmosphere(QPainter& painter, QSizeF size, bool dark, double intensity);

// The watercolour painting of a base-map snapshot; null when it yields nothing. Slow: run it off
// the GUI thread.
QImage stylize(const QImage& snapshot, MapRegionTheme theme, bool night, const QString& cacheKey);

}  // namespace StudioPosterArt
