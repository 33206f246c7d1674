#include "MapPathFacts.h"

#include <QSet>

#include <algorithm>
#include <cmath>

namespace {

constexpr size_t kKeyWaypoints = 5;
const QString kUnknownPlace = QStringLiteral("地点未识别");

struct StopMemory {
  qint64 index;
  QString timeRange;
  std::optional<QString> place;
  QString scene;
  QStringList tags;
  qint64 count;
  double dwellSeconds;
};

std::vector<MapPathWaypoint> makeWaypoints(const std::vector<StopMemory>& stops, const QString& fallbackPlace) {
  std::vector<MapPathWaypoint> waypoints;
  for (const StopMemory& m : stops) {
    const QString name = MapPathFacts::cleanPlace(m.place)
                             .value_or(MapPathFacts::cleanPlace(fallbackPlace).value_or(kUnknownPlace));
    if (!waypoints.empty() && waypoints.back().place == name) {
      MapPathWaypoint& merged = waypoints.back();
      QStringList tags = merged.tags + m.tags;
      tags.removeDuplicates();
      std::sort(tags.begin(), tags.end());
      merged.tags = tags;
      merged.count += m.count;
      merged.dwellSeconds += m.dwellSeconds;
      continue;
    }
    waypoints.push_back({QString::number(m.index) + QLatin1Char('-') + name, m.index, name, m.timeRange, m.scene,
                         m.tags, m.count, m.dwellSeconds});
  }
  for (size_t i = 0; i < waypoints.size(); ++i) {
    waypoints[i].isFirst = i == 0;
    waypoints[i].isLast = i + 1 == waypoints.size();
  }
  return waypoints;
}

// The first, the last and the three middle waypoints with the longest stays and most photos.
void markKeyWaypoints(std::vector<MapPathWaypoint>& waypoints) {
  if (waypoints.size() <= kKeyWaypoints) {
    for (auto& w : waypoints) w.isKey = true;
    return;
  }
  double maxDwell = 1;
  double maxCount = 1;
  for (size_t i = 1; i + 1 < waypoints.size(); ++i) {
    maxDwell = std::max(maxDwell, waypoints[i].dwellSeconds);
    maxCount = std::max(maxCount, static_cast<double>(waypoints[i].count));
  }
  std::vector<std::pair<double, size_t>> middle;
  for (size_t i = 1; i + 1 < waypoints.size(); ++i) {
    const MapPathWaypoint& w = waypoints[i];
    const double score = 2 * w.dwellSeconds / maxDwell + static_cast<double>(w.count) / maxCount + (w.tags.isEmpty() ? 0 : 0.15);
    middle.emplace_back(score, i);
  }
  std::stable_sort(middle.begin(), middle.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  QSet<QString> keys{waypoints.front().id, waypoints.back().id};
  for (const auto& [score, i] : middle) {
    if (keys.size() > 4) break;
    keys.insert(waypoints[i].id);
  }
  for (auto& w : waypoints) w.isKey = keys.contains(w.id);
}

}  // namespace

MapPathFacts MapPathFacts::make(const MapDay& day, const std::optional<QString>& dayPlace,
                                const std::vector<std::optional<QString>>& stopPlaces,
                                const std::vector<QStringList>& stopTags) {
  MapPathFacts facts;
  facts.place = kUnknownPlace;
  if (const auto it = std::find_if(stopPlaces.begin(), stopPlaces.end(), [](const auto& p) { return cleanPlace(p); });
      it != stopPlaces.end()) {
    facts.place = *cleanPlace(*it);
  } else if (const auto place = cleanPlace(dayPlace)) {
    facts.place = *place;
  }
  facts.distanceShort = day.distanceKm < 0.15 ? QStringLiteral("原地") : pathText(day.distanceKm);

  std::vector<StopMemory> stops;
  for (size_t i = 0; i < day.stops.size(); ++i) {
    const MapDayStop& stop = day.stops[i];
    double dwell = 0;
    if (stop.startDate && stop.endDate) {
      dwell = std::max(0.0, static_cast<double>(stop.startDate->msecsTo(*stop.endDate)) / 1000.0);
    }
    stops.push_back({static_cast<qint64>(i), stop.timeRangeLabel(),
                     i < stopPlaces.size() ? cleanPlace(stopPlaces[i]) : std::nullopt, stop.sceneLabel,
                     i < stopTags.size() ? stopTags[i] : QStringList(), stop.count(), dwell});
  }
  facts.waypoints = makeWaypoints(stops, facts.place);
  markKeyWaypoints(facts.waypoints);
  return facts;
}

QString MapPathFacts::durationText(double seconds) {
  const auto s = static_cast<qint64>(std::round(seconds));
  if (s < 60) return QStringLiteral("不到 1 分钟");
  if (s < 3600) return QString::number(s / 60) + QStringLiteral(" 分钟");
  const qint64 hours = s / 3600;
  const qint64 minutes = (s / 60) % 60;
  if (minutes == 0) return QString::number(hours) + QStringLiteral(" 小时");
  return QString::number(hours) + QStringLiteral(" 小时 ") + QString::number(minutes) + QStringLiteral(" 分");
}

QString MapPathFacts::pathText(double km) {
  if (km < 0.15) return QStringLiteral("不到 150 m");
  if (km < 1) return QString::number(static_cast<qint64>(std::round(km * 1000))) + QStringLiteral(" m");
  return QString::asprintf("%.1f km", km);
}

std::optional<QString> MapPathFacts::cleanPlace(const std::optional<QString>& place) {
  if (!place) return std::nullopt;
  QString trimmed = place->trimmed();
  if (trimmed.isEmpty() || trimmed == QStringLiteral("未知") || trimmed == QStringLiteral("Unknown")) return std::nullopt;
  return trimmed;
}
