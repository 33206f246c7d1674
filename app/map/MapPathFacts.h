#pragma once

#include "MapDay.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// One place of a day's route: a stop, or consecutive stops at the same place.
struct MapPathWaypoint {
  QString id;  // the first stop's index, "-", the place
  qint64 index = 0;
  QString place;
  QString timeRange;
  QString scene;
  QStringList tags;
  qint64 count = 0;
  double dwellSeconds = 0;
  bool isFirst = false;
  bool isLast = false;
  bool isKey = false;  // one of at most five that carry the route
};

// How a map day was walked, as far as the map workspace reads it: the place, the short
// distance text and the waypoints. Place names and tags arrive resolved from the caller.
struct MapPathFacts {
  QString place;  // the day's place, "地点未识别" when none is known
  QString distanceShort;
  std::vector<MapPathWaypoint> waypoints;

  // stopPlaces and stopTags go by stop position and may be shorter than the stops.
  static MapPathFacts make(const MapDay& day, const std::optional<QString>& dayPlace,
                           const std::vector<std::optional<QString>>& stopPlaces,
                           const std::vector<QStringList>& stopTags);

  // "不到 1 分钟", "25 分钟", "2 小时", "1 小时 5 分".
  static QString durationText(double seconds);
  // "不到 150 m", "420 m", "3.2 km".
  static QString pathText(double km);
  // Trimmed; none when empty, "未知" or "Unknown".
  static std::optional<QString> cleanPlace(const std::optional<QString>& place);
};
