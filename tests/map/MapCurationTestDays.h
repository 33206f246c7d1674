#pragma once

#include "map/MapDay.h"

#include "MapTestPoints.h"
#include "Utf8Text.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

// Days for the curation rule tables: 2024-05-01 (a Wednesday) in Shanghai's time zone.
namespace curationtest {

using maptest::P;

inline MapDay day(const std::vector<P>& photos, double distanceKm = 0) {
  MapDay d;
  d.id = QStringLiteral("2024-05-01");
  d.date = QDateTime(QDate(2024, 5, 1), QTime(0, 0), Qt::LocalTime).toUTC();
  d.photos = maptest::points(photos);
  d.distanceKm = distanceKm;
  d.center = {maptest::kShanghaiLat, maptest::kShanghaiLon};
  return d;
}

// A stop of the given photos (names of the day's photos), minutes after 08:00 for its span.
struct S {
  std::vector<size_t> photos;
  std::optional<double> startMinute;
  std::optional<double> endMinute;
  QString scene = QStringLiteral("风光");
  double km = 0;  // north of Shanghai
};

inline MapDay withStops(MapDay d, const std::vector<S>& stops) {
  for (size_t i = 0; i < stops.size(); ++i) {
    MapDayStop stop;
    stop.id = d.id + QStringLiteral("-stop-") + QString::number(i);
    for (size_t p : stops[i].photos) stop.photos.push_back(d.photos[p]);
    if (stops[i].startMinute) stop.startDate = maptest::at(*stops[i].startMinute * 60);
    if (stops[i].endMinute) stop.endDate = maptest::at(*stops[i].endMinute * 60);
    stop.sceneLabel = stops[i].scene;
    stop.center = {maptest::kShanghaiLat + stops[i].km / maptest::kKmPerDegree, maptest::kShanghaiLon};
    if (!stop.photos.empty()) stop.bestPhoto = stop.photos.front();
    d.stops.push_back(stop);
  }
  return d;
}

}  // namespace curationtest
