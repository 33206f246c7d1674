/*
 * Forwards the poster's drawing calls to the painters that do the work, turning the poster's own
 * types into what each painter takes. Nothing is kept between calls. Drawing a marker and finding
 * its click area both build their style through styleOf, so the two agree on scale, label and
 * badge; change one without the other and clicks drift away from the picture.
 */
#include "StudioPosterArt.h"

#include "LandmarkMarkerPainter.h"
#include "MiniStrollerFigure.h"
#include "RegionalBackdropPainter.h"
#include "WatercolorMapStylizer.h"
#include "WatercolorPaperAtmosphereOverlay.h"

#include <QPainter>

#include <algorithm>

namespace StudioPosterArt {

// The opacity must lie between 0 and 1, or QColor returns an invalid colour.
QColor color(const MapPaintColor& paint, double opacity) {
  return QColor::fromRgbF(float(paint.red), float(paint.green), float(paint.blue), float(opacity));
}

namespace {

// Carries the plain highlighted flag; hover and the sprung amounts reach the painter through the
// pose instead.
LandmarkMarkerStyle styleOf(const Marker& marker) {
  return {.label = marker.label,
          .badgeNumber = marker.badgeNumber,
          .accent = marker.accent,
          .scale = marker.scale,
          .highlighted = marker.highlighted};
}

}  // namespace

QRectF markerHitRect(QPointF centre, const Marker& marker) {
  const LandmarkMarkerStyle style = styleOf(marker);
  const QRectF canvas = LandmarkMarkerPainter::canvasRect(centre, style);
  // An unnamed marker takes clicks on its canvas alone, so no empty label strip below it reacts.
  return marker.label.isEmpty() ? canvas : canvas.united(LandmarkMarkerPainter::labelRect(centre, style));
}

void drawMarker(QPainter& painter, QPointF centre, const Marker& marker) {
  // Hover and selection each spring on their own; the pose lies between the four poses they span.
  const double hover = std::clamp(marker.hoverAmount.value_or(marker.hovered ? 1.0 : 0.0), 0.0, 1.0);
  const double lift = std::clamp(marker.highlightAmount.value_or(marker.highlighted ? 1.0 : 0.0), 0.0, 1.0);
  using Pose = LandmarkMarkerPose;
  // Blends along selection first, then along hover. With hovered set and highlightAmount 0.5, lift
  // is 0.5 and hover 1, giving the pose halfway between hovered and hovered-highlighted.
  const Pose resting = Pose::interpolated(Pose::of(false, false), Pose::of(false, true), lift);
  const Pose hovered = Pose::interpolated(Pose::of(true, false), Pose::of(true, true), lift);
  const Pose pose = Pose::interpolated(resting, hovered, hover);
  LandmarkMarkerPainter::paint(painter, centre, marker.kind, styleOf(marker), pose);
}

void drawWalker(QPainter& painter, const std::optional<QPointF>& position, double stepPhase, bool facingLeft,
                const QColor& accent) {
  MiniStrollerFigure::paintOverlay(painter, position, stepPhase, facingLeft, accent);
}

void drawBackdrop(QPainter& painter, QSizeF size, MapRegionTheme theme, const QColor& accent) {
  RegionalBackdropPainter::paint(painter, size, theme, accent);
}

void drawCompass(QPainter& painter, const QRectF& rect, const QColor& accent) {
  CompassRoseBadge::paint(painter, rect, accent);
}

void drawPaperAtmosphere(QPainter& painter, QSizeF size, bool dark, double intensity) {
  WatercolorPaperAtmosphereOverlay::paint(painter, QRectF(QPointF(), size), dark, intensity);
}

QImage stylize(const QImage& snapshot, MapRegionTheme theme, bool night, const QString& cacheKey) {
  // An empty key becomes none, which turns caching off; passed on as a key, it would make
  // unrelated snapshots share one cached painting.
  return WatercolorMapStylizer::stylize(snapshot, theme, night,
                                        cacheKey.isEmpty() ? std::nullopt : std::optional<QString>(cacheKey));
}


}  // namespace StudioPosterArt
