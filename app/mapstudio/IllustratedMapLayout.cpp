/*
 * Turns unit points, blueprint data and gesture amounts into canvas points, paths, popover
 * contents and camera values. Nothing is kept between calls, so a caller must store a returned
 * camera and pass it back in. Stops are placed first, because landmarks keep clear of them and the
 * route falls back on them. Camera offsets are canvas points that zoom does not scale.
 */
#include "IllustratedMapLayout.h"

#include "map/MapGeometry.h"

#include <QLineF>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace IllustratedMapLayout {

std::vector<PlacedStop> placeStops(const std::vector<CityMapStopPin>& stops, const QHash<QString, QPointF>& unitPoints,
                                   QSizeF canvas) {
  std::vector<PlacedStop> placed;
  const int n = int(stops.size());
  placed.reserve(stops.size());
  for (int i = 0; i < n; ++i) {
    const auto found = unitPoints.constFind(stops[size_t(i)].id);
    // Without a unit point the stop's index decides its place: three such stops land at (0.24,
    // 0.34), (0.50, 0.68) and (0.76, 0.34) of the canvas. Dividing by at least 1 keeps a single
    // stop from dividing by zero.
    const QPointF unit = found != unitPoints.constEnd()
                             ? *found
                             : QPointF(0.24 + i * 0.52 / std::max(n - 1, 1), 0.34 + (i % 2 == 1 ? 0.34 : 0.0));
    placed.emplace_back(stops[size_t(i)], QPointF(unit.x() * canvas.width(), unit.y() * canvas.height()));
  }
  return placed;
}

// Greedy in input order: an accepted landmark blocks later ones nearer than 96 points, and the
// search ends at the sixth. A NaN coordinate fails the margin test and is skipped.
std::vector<PlacedLandmark> placeLandmarks(const std::vector<DiscoveredRegionalLandmark>& landmarks,
                                           const std::vector<PlacedStop>& stops, QSizeF canvas) {
  std::vector<PlacedLandmark> accepted;
  const double w = canvas.width(), h = canvas.height();
  for (const DiscoveredRegionalLandmark& landmark : landmarks) {
    const QPointF p(landmark.normalizedPoint.x() * w, landmark.normalizedPoint.y() * h);
    if (!(p.x() > 64 && p.x() < w - 64 && p.y() > 140 && p.y() < h - 150)) continue;
    const bool clearOfStops = std::all_of(stops.begin(), stops.end(),
                                          [&](const PlacedStop& s) { return QLineF(p, s.second).length() >= 92; });
    const bool clearOfOthers = std::all_of(accepted.begin(), accepted.end(),
                                           [&](const PlacedLandmark& l) { return QLineF(p, l.second).length() >= 96; });
    if (!clearOfStops || !clearOfOthers) continue;
    accepted.emplace_back(landmark, p);
    if (accepted.size() == 6) break;
  }
  return accepted;
}

std::vector<QPointF> routePoints(const std::vector<QPointF>& routeUnitPoints, const std::vector<PlacedStop>& stops,
                                 QSizeF canvas) {
  std::vector<QPointF> points;
  if (routeUnitPoints.size() > 1) {
    for (const QPointF& p : routeUnitPoints) points.emplace_back(p.x() * canvas.width(), p.y() * canvas.height());
  } else {
    for (const PlacedStop& s : stops) points.push_back(s.second);
  }
  return points;
}

// Each leg is one quadratic curve whose control point stands off the midpoint by 16% of the leg's
// length, at most 38 points. From (0, 0) to (100, 0) the first leg has t = 16 and s = -1, so its
// control is (50, -16) and the curve strays by half that, 8.
QPainterPath routePath(const std::vector<QPointF>& points) {
  QPainterPath path;
  if (points.size() < 2) return path;
  path.moveTo(points.front());
  for (size_t i = 1; i < points.size(); ++i) {
    const QPointF a = points[i - 1], b = points[i];
    double d = QLineF(a, b).length();
    double t;
    if (d >= 1) {
      t = std::min(0.16 * d, 38.0);
    } else {
      // Coinciding points would otherwise divide by zero below.
      d = 1;
      t = 0.16;
    }
    const double s = i % 2 == 1 ? -1 : 1;
    const QPointF control((a.x() + b.x()) / 2 - s * t * (b.y() - a.y()) / d,
                          (a.y() + b.y()) / 2 + s * t * (b.x() - a.x()) / d);
    path.quadTo(control, b);
  }
  return path;
}

QString pinLabel(const CityMapStopPin& stop) {
  return stop.dateOrTime.isEmpty() ? stop.label : stop.label + QStringLiteral(" · ") + stop.dateOrTime;
}

std::optional<int> badgeNumber(int index, int stopCount) {
  if (stopCount < 2) return std::nullopt;
  return index + 1;
}

// A stored memory replaces the fallback line even when it is an empty string. The index counts
// from zero, so index 0 reads as station 1.
InteractiveLandmarkPopoverData stopPopover(const CityMapBlueprint& blueprint, const CityMapStopPin& stop, int index,
                                           QPointF point, const QHash<QString, QString>& memories, StopTap tap) {
  const QString count = QString::number(stop.photoCount);
  QString fallback;
  switch (tap) {
    case StopTap::Pin:
      fallback = QStringLiteral("端侧 AI 回忆：在此驻足留下 ") + count + QStringLiteral(" 次快门，记录下旅途中的光影切片。");
      break;
    case StopTap::Chip:
    case StopTap::Stroll:
      fallback = QStringLiteral("端侧 AI 回忆：在此驻足留下 ") + count + QStringLiteral(" 次快门。");
      break;
  }
  const QString when = stop.dateOrTime.isEmpty() ? blueprint.title : stop.dateOrTime;
  return {.id = stop.id,
          .title = stop.label,
          .subtitle = when + QStringLiteral(" · ") + count + QStringLiteral(" 张实拍"),
          .aiMemoryLine = memories.value(stop.id, fallback),
          .badge = QStringLiteral("漫步第 ") + QString::number(index + 1) + QStringLiteral(" 站"),
          .photoPath = stop.photoPath,
          .screenPoint = point};
}

// Takes the nearest stop. Below 1 km the metres are cut, not rounded, so 0.9996 km reads 999m.
QString landmarkDistanceLine(const CityMapBlueprint& blueprint, const MapCoordinate& coordinate) {
  if (blueprint.stops.empty()) return QStringLiteral("当地代表性地标");
  double d = std::numeric_limits<double>::infinity();
  for (const CityMapStopPin& stop : blueprint.stops) d = std::min(d, MapGeometry::distanceKm(stop.coordinate, coordinate));
  if (d < 1) return QStringLiteral("距拍摄路线 ") + QString::number(qint64(d * 1000)) + QStringLiteral("m");
  return QString::asprintf("距拍摄路线 %.1fkm", d);
}

InteractiveLandmarkPopoverData landmarkPopover(const CityMapBlueprint& blueprint,
                                               const DiscoveredRegionalLandmark& landmark, QPointF point) {
  return {.id = landmark.id,
          .title = landmark.name,
          .subtitle = landmarkDistanceLine(blueprint, landmark.coordinate) + QStringLiteral(" · ") + landmark.subtitle,
          .aiMemoryLine = QStringLiteral("端侧地理文化匹配：与你在「") + blueprint.title +
                          QStringLiteral("」的漫步足迹同处一片历史街区，点击地图其他地标可继续漫步探索。"),
          .badge = landmark.source,
          .photoPath = std::nullopt,
          .screenPoint = point};
}

// Computes the point straight from the landmark's unit point, so it also works for one that
// placeLandmarks left off the map.
InteractiveLandmarkPopoverData landmarkChipPopover(const CityMapBlueprint& blueprint,
                                                   const DiscoveredRegionalLandmark& landmark, QSizeF canvas) {
  return {.id = landmark.id,
          .title = landmark.name,
          .subtitle = landmark.subtitle + QStringLiteral(" · 当地地标"),
          .aiMemoryLine = QStringLiteral("端侧地理文化匹配：位于「") + blueprint.title + QStringLiteral("」核心街区。"),
          .badge = landmark.source,
          .photoPath = std::nullopt,
          .screenPoint = QPointF(canvas.width() * landmark.normalizedPoint.x(),
                                 canvas.height() * landmark.normalizedPoint.y())};
}

// The translation is added to the offset at the drag's start, so it must be the whole movement so
// far, not the latest step. The limits grow with zoom: a width of 400 allows 168 either way at
// zoom 1 and 336 at zoom 2.
QPointF dragOffset(QPointF startOffset, QPointF translation, double zoom, QSizeF canvas) {
  const double lx = canvas.width() * 0.42 * zoom, ly = canvas.height() * 0.42 * zoom;
  return {std::clamp(startOffset.x() + translation.x(), -lx, lx), std::clamp(startOffset.y() + translation.y(), -ly, ly)};
}

// factorDelta is a relative change: zoom 2 with 0.6 would be 3.2 but stops at 3.0. Near natural
// size the offset is dropped, so the map is centred again.
Camera magnify(Camera camera, double factorDelta) {
  camera.zoom = std::clamp((1 + factorDelta) * camera.zoom, 0.85, 3.0);
  if (camera.zoom <= 1.02) camera.offset = {};
  return camera;
}

Camera pan(Camera camera, QPointF delta, QSizeF canvas) {
  const double lx = canvas.width() * 0.48 * camera.zoom, ly = canvas.height() * 0.48 * camera.zoom;
  camera.offset = {std::clamp(camera.offset.x() + delta.x(), -lx, lx),
                   std::clamp(camera.offset.y() + delta.y(), -ly, ly)};
  return camera;
}

// Moves the stop towards the centre, not onto it. On a canvas 400 wide a stop at x = 100 gets an
// offset of 55, and at zoom 1.28 shows 73 left of the centre.
Camera chipFocus(Camera camera, QPointF stopPoint, QSizeF canvas) {
  camera.zoom = std::max(camera.zoom, 1.28);
  camera.offset = {(canvas.width() / 2 - stopPoint.x()) * 0.55, (canvas.height() / 2 - stopPoint.y()) * 0.55};
  return camera;
}

Camera zoomIn(Camera camera) {
  camera.zoom = std::min(camera.zoom + 0.25, 2.8);
  return camera;
}

// A step from 1.25 to 1.0 also recentres the map, because it passes the 1.03 threshold.
Camera zoomOut(Camera camera) {
  camera.zoom = std::max(camera.zoom - 0.25, 0.9);
  if (camera.zoom <= 1.03) camera.offset = {};
  return camera;
}

QString zoomReadout(double zoom) { return QString::number(std::lround(zoom * 100)) + QStringLiteral("%"); }

QTransform stageTransform(const Camera& camera, double tilt, QSizeF canvas) {
  const double cx = canvas.width() / 2, cy = canvas.height() / 2;
  // Qt multiplies row vectors, so the leftmost factor acts first: centre to origin, zoom, then
  // offset.
  QTransform t = QTransform::fromTranslate(-cx, -cy) * QTransform::fromScale(camera.zoom, camera.zoom) *
                 QTransform::fromTranslate(camera.offset.x(), camera.offset.y());
  if (tilt > 0) {
    // Perspective 0.52: the eye stands max(W, H) / 0.52 in front of the plane.
    const double angle = std::numbers::pi / 10 * tilt;
    const double distance = std::max(canvas.width(), canvas.height()) / 0.52;
    // The divisor becomes 1 - y * sin / distance, so what lies below the centre grows and what
    // lies above shrinks. On a 400 by 500 canvas at full tilt, y = 250 goes to about 258.5 and y =
    // -250 to about -220.
    t *= QTransform(1, 0, 0, 0, std::cos(angle), -std::sin(angle) / distance, 0, 0, 1);
  }
  return t * QTransform::fromTranslate(cx, cy);
}

}  // namespace IllustratedMapLayout
