#pragma once

#include "MapDay.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// One stop of the day as the path facts read it.
struct MapPathStopMemory {
  qint64 index = 0;
  QString timeRange;
  QString time;  // "HH:mm" of the start, "—" without one
  qint64 count = 0;
  std::optional<QString> place;
  QString scene;
  QStringList tags;
  double dwellSeconds = 0;
  std::optional<double> gapBefore;
  bool isLast = false;
};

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

  QString shortPlace() const;
  // The first two tags joined with "、", else the scene.
  QString sceneLine() const;
};

// A run of photos with no more than 480 s between neighbours.
struct MapPathBurst {
  qint64 index = 0;
  QString startTime;
  QString endTime;
  QString timeRange;
  qint64 count = 0;
  QString minutesText;
  qint64 perMinute = 1;
  std::optional<QString> topCategory;
  bool isDensest = false;
};

// How one map day was walked and photographed. Place names and tags arrive resolved from
// the caller; making the facts reads nothing else.
struct MapPathFacts {
  QString dateLabel;
  qint64 photoCount = 0;
  QString weekday;
  QString startTime;
  QString endTime;
  QString spanText;
  QString place;  // the day's place, "地点未识别" when none is known
  QString shape;
  QString shapeDetail;
  QString distanceText;
  QString distanceShort;
  QString radiusText;
  std::optional<QString> startPlace;
  std::optional<QString> endPlace;
  std::vector<MapPathStopMemory> stops;
  qint64 firstBurstCount = 0;
  QString burstMinutes;
  std::optional<QString> gapText;
  std::optional<double> gapSeconds;
  std::vector<MapPathBurst> bursts;
  qint64 burstCount = 0;
  std::optional<MapPathBurst> longestBurst;
  std::optional<QString> longestGapText;
  qint64 photosPerMinute = 0;
  QStringList categories;
  QString bestTime;
  std::optional<QString> bestCategory;
  std::optional<QString> bestFileName;
  std::vector<MapPathWaypoint> waypoints;
  QStringList routePlaces;
  QString headline;
  QString subline;

  // stopPlaces and stopTags go by stop position and may be shorter than the stops.
  static MapPathFacts make(const MapDay& day, const std::optional<QString>& dayPlace,
                           const std::vector<std::optional<QString>>& stopPlaces,
                           const std::vector<QStringList>& stopTags);
  static std::vector<MapPathWaypoint> makeWaypoints(const std::vector<MapPathStopMemory>& stops,
                                                    const QString& fallbackPlace);
  // The first, the last and the middle ones with the longest stays and most photos.
  static QSet<QString> keyWaypointIDs(const std::vector<MapPathWaypoint>& waypoints, size_t limit = 5);

  // "不到 1 分钟", "25 分钟", "2 小时", "1 小时 5 分".
  static QString durationText(double seconds);
  // "不到 150 m", "420 m", "3.2 km".
  static QString pathText(double km);
  // "星期三"; empty without a date.
  static QString weekdayText(const std::optional<QDateTime>& date);
  // Trimmed; none when empty, "未知" or "Unknown".
  static std::optional<QString> cleanPlace(const std::optional<QString>& place);
  // The part before the first " · ", at most 14 characters.
  static QString shortPlace(const QString& place);
  // "街巷与人群", "开阔的风景", … for a scene or category; the text itself when none fits.
  static QString scenePhrase(const QString& scene);
};
