/*
 * Condenses one day of photos and stops into the texts and numbers that describe its route. make()
 * sorts the photos once and reads time span, bursts and the first shooting run from that order,
 * while shape and radius come from the track. Stops become memories, makeWaypoints() merges
 * neighbours at the same place, and keyWaypointIDs() picks those that shape the headline. The
 * order of the steps matters: the place is settled before the waypoints that fall back on it, and
 * the key flags before the headline that reads them.
 */
#include "MapPathFacts.h"

#include "MapDateParser.h"
#include "MapDayBuilder.h"
#include "MapPathMath.h"
#include "MapText.h"

#include <QLocale>
#include <QSet>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

constexpr double kBurstGapSeconds = 480;
constexpr double kLongPauseSeconds = 1200;
const QString kUnknownPlace = QStringLiteral("地点未识别");
const QString kNoTime = QStringLiteral("—");

// Signed: negative when the second time is the earlier one, which is why callers clamp at 0.
double seconds(const QDateTime& from, const QDateTime& to) { return static_cast<double>(from.msecsTo(to)) / 1000.0; }

QString hhmm(const std::optional<QDateTime>& date) { return date ? MapDateParser::timeLabel(*date) : kNoTime; }

// Minutes since midnight of an "HH:mm" label; none for anything else.
std::optional<int> minutesOf(const QString& label) {
  const QTime t = QTime::fromString(label, QStringLiteral("HH:mm"));
  if (!t.isValid()) return std::nullopt;
  return t.hour() * 60 + t.minute();
}

qint64 roundHalfAway(double v) { return static_cast<qint64>(std::round(v)); }

// Start and end are the earliest and latest dates found, so undated photos count towards the size
// but not the duration. The text uses at least 60 s, so a quick burst reads "1 分钟". The rate
// divides by at least half a minute: 3 photos within 10 s give 3 / 0.5 = 6 a minute, and 12 photos
// over 5 minutes give 2.4, rounded to 2.
MapPathBurst makeBurst(qint64 index, const std::vector<const MapPhotoPoint*>& run) {
  std::optional<QDateTime> start, end;
  std::vector<MapPhotoPoint> photos;
  for (const MapPhotoPoint* p : run) {
    photos.push_back(*p);
    if (!p->captureDate) continue;
    if (!start || *p->captureDate < *start) start = p->captureDate;
    if (!end || *p->captureDate > *end) end = p->captureDate;
  }
  const double duration = start && end ? std::max(0.0, seconds(*start, *end)) : 0.0;
  MapPathBurst b;
  b.index = index;
  b.startTime = hhmm(start);
  b.endTime = hhmm(end);
  if (!start || !end) {
    b.timeRange = kNoTime;
  } else {
    b.timeRange = b.startTime == b.endTime ? b.startTime : b.startTime + QStringLiteral("–") + b.endTime;
  }
  b.count = static_cast<qint64>(run.size());
  b.minutesText = MapPathFacts::durationText(std::max(duration, 60.0));
  b.perMinute = std::max<qint64>(1, roundHalfAway(static_cast<double>(b.count) / std::max(duration / 60.0, 0.5)));
  const auto counts = MapDayBuilder::categoryCounts(photos);
  if (!counts.empty()) b.topCategory = counts.front().first;
  return b;
}

// Distances are in km, and the first match wins, so the order of the tests is part of the result.
// Radius 0.5, net 0.1 and travelled 0.8 is a return to the start, though the last test would also
// accept it. With net 0.2 and travelled 0.7 it is a there-and-back, as 0.7 exceeds twice 0.2. An
// empty result tells make() to name a compass direction instead.
QString shapeOf(size_t photos, double radius, double net, double travelled) {
  if (photos < 2) return QStringLiteral("单张停留");
  if (radius < 0.12) return QStringLiteral("一处停留");
  if (net < 0.15 && travelled > 0.6) return QStringLiteral("绕回起点");
  if (net < 0.3 && travelled > 0.6 && travelled > 2 * net) return QStringLiteral("原路来回");
  if (radius < 0.6) return QStringLiteral("一小片区域里移动");
  return {};
}

}  // namespace

QString MapPathWaypoint::shortPlace() const { return MapPathFacts::shortPlace(place); }

QString MapPathWaypoint::sceneLine() const {
  if (tags.isEmpty()) return scene;
  return tags.mid(0, 2).join(QStringLiteral("、"));
}

MapPathFacts MapPathFacts::make(const MapDay& day, const std::optional<QString>& dayPlace,
                                const std::vector<std::optional<QString>>& stopPlaces,
                                const std::vector<QStringList>& stopTags) {
  MapPathFacts facts;

  // 1. Photo order: by capture date, undated last, then by file name.
  std::vector<const MapPhotoPoint*> ordered;
  // The sorted list holds pointers into day.photos, so the photos are not copied and the vector
  // must stay unchanged while make() runs.
  ordered.reserve(day.photos.size());
  for (const MapPhotoPoint& p : day.photos) ordered.push_back(&p);
  std::stable_sort(ordered.begin(), ordered.end(), [](const MapPhotoPoint* a, const MapPhotoPoint* b) {
    if (a->captureDate.has_value() != b->captureDate.has_value()) return a->captureDate.has_value();
    if (a->captureDate && *a->captureDate != *b->captureDate) return *a->captureDate < *b->captureDate;
    return a->fileName < b->fileName;
  });
  facts.photoCount = static_cast<qint64>(ordered.size());

  // 2. Times.
  double span = 0;
  if (!ordered.empty()) {
    facts.startTime = ordered.front()->timeLabel();
    facts.endTime = ordered.back()->timeLabel();
    // Span stays 0 unless both the first and the last photo in this order have a date.
    if (ordered.front()->captureDate && ordered.back()->captureDate) {
      span = std::max(0.0, seconds(*ordered.front()->captureDate, *ordered.back()->captureDate));
    }
  } else {
    facts.startTime = facts.endTime = kNoTime;
  }
  facts.spanText = durationText(span);

  // 3. Place.
  facts.place = kUnknownPlace;
  // The first stop with a usable name decides, then the caller's day place; otherwise the unknown
  // label stays.
  if (const auto it = std::find_if(stopPlaces.begin(), stopPlaces.end(), [](const auto& p) { return cleanPlace(p); });
      it != stopPlaces.end()) {
    facts.place = *cleanPlace(*it);
  } else if (const auto place = cleanPlace(dayPlace)) {
    facts.place = *place;
  }

  // 4. Track, net distance and the radius around the start.
  std::vector<const MapPhotoPoint*> track;
  if (!day.trackPhotos.empty()) {
    for (const MapPhotoPoint& p : day.trackPhotos) track.push_back(&p);
  } else {
    track = ordered;
  }
  const MapCoordinate start = track.empty() ? day.center : track.front()->coordinate();
  const MapCoordinate end = track.empty() ? day.center : track.back()->coordinate();
  const double net = MapPathMath::distanceKm(start, end);
  double radius = 0;
  // Radius is the farthest any track point gets from the start, not from a centre. A loop can thus
  // have a net distance near 0 and still a large radius.
  for (const MapPhotoPoint* p : track) radius = std::max(radius, MapPathMath::distanceKm(start, p->coordinate()));

  // 5, 6. Shape and distance texts.
  const double travelled = day.distanceKm;
  facts.shape = shapeOf(ordered.size(), radius, net, travelled);
  // No fixed shape fitted, so the direction from the first to the last track point describes the
  // day.
  if (facts.shape.isEmpty()) {
    facts.shape = QStringLiteral("向") + MapPathMath::compass(MapPathMath::bearing(start, end)) + QStringLiteral("移动");
  }
  facts.distanceText = pathText(travelled);
  facts.distanceShort = travelled < 0.15 ? QStringLiteral("原地") : pathText(travelled);
  facts.radiusText = pathText(radius);
  if (facts.shape == QStringLiteral("一处停留") || facts.shape == QStringLiteral("单张停留")) {
    facts.shapeDetail = QStringLiteral("起点到终点没有拉开距离，活动半径约 ") + facts.radiusText;
  } else if (facts.shape == QStringLiteral("绕回起点")) {
    facts.shapeDetail = QStringLiteral("走了约 ") + facts.distanceText + QStringLiteral("，起点和终点几乎重合");
  } else {
    facts.shapeDetail =
        QStringLiteral("全程约 ") + facts.distanceText + QStringLiteral("，活动半径约 ") + facts.radiusText;
  }

  // 7. Bursts; a photo without a date joins none but a day's very first one.
  std::vector<std::vector<const MapPhotoPoint*>> runs;
  for (const MapPhotoPoint* p : ordered) {
    if (runs.empty()) {
      runs.push_back({p});
      continue;
    }
    // Undated photos sort last, so a run opens with one only when the whole day is undated; the
    // day then has a single burst of one photo. Otherwise each photo is measured against its
    // predecessor in the run, not the run's start: 10:00, 10:08 and 10:17 give gaps of 480 s and
    // 540 s, so the first two stay together and the third opens a new run.
    const MapPhotoPoint* last = runs.back().back();
    if (!p->captureDate || !last->captureDate) continue;
    if (seconds(*last->captureDate, *p->captureDate) > kBurstGapSeconds) {
      runs.push_back({p});
    } else {
      runs.back().push_back(p);
    }
  }
  qint64 densest = 0;
  for (size_t i = 0; i < runs.size(); ++i) {
    facts.bursts.push_back(makeBurst(static_cast<qint64>(i), runs[i]));
    densest = std::max(densest, facts.bursts.back().count);
  }
  // Bursts that tie for the highest count are all marked densest, but the strict comparison keeps
  // the earliest of them as longestBurst, which is a copy.
  for (MapPathBurst& b : facts.bursts) {
    b.isDensest = b.count == densest;
    if (!facts.longestBurst || b.count > facts.longestBurst->count) facts.longestBurst = b;
  }
  if (facts.longestBurst) facts.longestBurst->isDensest = true;
  facts.burstCount = static_cast<qint64>(facts.bursts.size());

  // 8. Pauses between bursts, in whole minutes of their labels.
  std::optional<double> longestPause;
  for (size_t i = 1; i < facts.bursts.size(); ++i) {
    const auto from = minutesOf(facts.bursts[i - 1].endTime);
    const auto to = minutesOf(facts.bursts[i].startTime);
    if (!from || !to) continue;
    // Labels carry no seconds, so an end at 10:00:50 and a start at 10:20:10 count as 20 minutes
    // and reach the threshold, although 1160 s passed. A start label earlier in the day than the
    // end label gives a negative pause, which can't reach it.
    const double pause = (*to - *from) * 60.0;
    if (!longestPause || pause > *longestPause) longestPause = pause;
  }
  if (longestPause && *longestPause >= kLongPauseSeconds) facts.longestGapText = durationText(*longestPause);

  // 9.
  facts.photosPerMinute = roundHalfAway(static_cast<double>(facts.photoCount) / std::max(span / 60.0, 1.0));

  // 10. Stop memories.
  for (size_t i = 0; i < day.stops.size(); ++i) {
    const MapDayStop& stop = day.stops[i];
    MapPathStopMemory m;
    m.index = static_cast<qint64>(i);
    m.timeRange = stop.timeRangeLabel();
    m.time = hhmm(stop.startDate);
    m.count = stop.count();
    // The place and tag lists may end before the stops do, so each is checked by position; a
    // placeholder name is stored as none.
    m.place = i < stopPlaces.size() ? cleanPlace(stopPlaces[i]) : std::nullopt;
    m.scene = stop.sceneLabel;
    m.tags = i < stopTags.size() ? stopTags[i] : QStringList();
    if (stop.startDate && stop.endDate) m.dwellSeconds = std::max(0.0, seconds(*stop.startDate, *stop.endDate));
    // The gap stays unset for the first stop or when a date is missing, which differs from 0, the
    // value for stops that touch or overlap.
    if (i > 0 && day.stops[i - 1].endDate && stop.startDate) {
      m.gapBefore = std::max(0.0, seconds(*day.stops[i - 1].endDate, *stop.startDate));
    }
    m.isLast = i + 1 == day.stops.size();
    facts.stops.push_back(std::move(m));
  }

  // 11. The first shooting run and the pause after it.
  size_t runEnd = 0;  // position after the run's last photo in photo order
  std::optional<QDateTime> runFirst, runLast;
  // Counts dated photos only, so with no dates firstBurstCount is 0 even though bursts holds one
  // entry. The loop stops at the first gap above 480 s, leaving runEnd at the photo after the run.
  for (size_t i = 0; i < ordered.size(); ++i) {
    const auto& date = ordered[i]->captureDate;
    if (!date) continue;
    if (runLast && seconds(*runLast, *date) > kBurstGapSeconds) break;
    if (!runFirst) runFirst = date;
    runLast = date;
    ++facts.firstBurstCount;
    runEnd = i + 1;
  }
  const double runDuration = runFirst && runLast ? std::max(0.0, seconds(*runFirst, *runLast)) : 0.0;
  facts.burstMinutes = durationText(std::max(runDuration, 60.0));
  // A gap is reported only if a dated photo follows the run; when just undated ones remain there
  // is nothing to measure to. It uses real seconds, unlike the label-based pauses of step 8.
  if (facts.firstBurstCount < facts.photoCount && runLast && runEnd < ordered.size() && ordered[runEnd]->captureDate) {
    const double pause = std::max(0.0, seconds(*runLast, *ordered[runEnd]->captureDate));
    if (pause >= kLongPauseSeconds) {
      facts.gapSeconds = pause;
      facts.gapText = durationText(pause);
    }
  }

  // 12. Categories and the best shot.
  for (size_t i = 0; i < day.categoryCounts.size() && i < 4; ++i) facts.categories << day.categoryCounts[i].first;
  if (day.bestPhoto) {
    facts.bestCategory = day.bestPhoto->aiCategory();
    facts.bestTime = day.bestPhoto->timeLabel();
    facts.bestFileName = day.bestPhoto->fileName;
  } else {
    facts.bestTime = facts.endTime;
  }

  // 13, 14. Waypoints, the key ones, the route's places.
  facts.waypoints = makeWaypoints(facts.stops, facts.place);
  // Runs on the finished list, as makeWaypoints() leaves every isKey false.
  const QSet<QString> keys = keyWaypointIDs(facts.waypoints);
  for (MapPathWaypoint& w : facts.waypoints) {
    w.isKey = keys.contains(w.id);
    facts.routePlaces << w.place;
  }

  // 15. Headline.
  std::vector<const MapPathWaypoint*> keyed;
  for (const MapPathWaypoint& w : facts.waypoints) {
    if (w.isKey) keyed.push_back(&w);
  }
  // The first and last waypoints are always key, so the headline joins the two ends of the route.
  // If both shorten to the same name, as on a round trip, it becomes that place's day.
  if (keyed.size() >= 2) {
    const QString a = keyed.front()->shortPlace();
    const QString b = keyed.back()->shortPlace();
    facts.headline = a == b ? a + QStringLiteral("的一天") : a + QStringLiteral("到") + b;
  } else if (keyed.size() == 1) {
    facts.headline = keyed.front()->shortPlace();
    if (!keyed.front()->tags.isEmpty()) facts.headline += QStringLiteral(" · ") + keyed.front()->sceneLine();
  } else {
    facts.headline = shortPlace(facts.place) + QStringLiteral(" · ") + facts.shape;
  }

  // 16. Subline.
  if (facts.waypoints.size() >= 2) {
    QStringList names;
    for (size_t i = 0; i < facts.waypoints.size() && i < 4; ++i) names << facts.waypoints[i].shortPlace();
    facts.subline = names.join(QStringLiteral(" → "));
  } else if (facts.waypoints.size() == 1) {
    facts.subline = facts.waypoints.front().sceneLine();
  } else {
    facts.subline = facts.startTime + QStringLiteral("–") + facts.endTime + QStringLiteral(" · ") +
                    QString::number(facts.photoCount) + QStringLiteral(" 张");
  }

  // 17. Labels and ends.
  facts.dateLabel = day.dateLabel();
  facts.weekday = weekdayText(day.date);
  // A stop without a usable name takes the day's place, so both ends are always filled.
  facts.startPlace = facts.stops.empty() ? facts.place : facts.stops.front().place.value_or(facts.place);
  facts.endPlace = facts.stops.empty() ? facts.place : facts.stops.back().place.value_or(facts.place);
  return facts;
}

std::vector<MapPathWaypoint> MapPathFacts::makeWaypoints(const std::vector<MapPathStopMemory>& stops,
                                                         const QString& fallbackPlace) {
  std::vector<MapPathWaypoint> waypoints;
  for (const MapPathStopMemory& m : stops) {
    const QString name = cleanPlace(m.place).value_or(cleanPlace(fallbackPlace).value_or(kUnknownPlace));
    // Only direct neighbours merge, so A, B, A stays three waypoints. Names are compared after the
    // fallback, so an unnamed stop joins a neighbour that bears the day's place. The merged entry
    // keeps the id, time range and scene of its first stop; counts and stays add up, without the
    // gap between the stops.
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
    MapPathWaypoint w;
    w.id = QString::number(m.index) + QLatin1Char('-') + name;
    w.index = m.index;
    w.place = name;
    w.timeRange = m.timeRange;
    w.scene = m.scene;
    w.tags = m.tags;
    w.count = m.count;
    w.dwellSeconds = m.dwellSeconds;
    waypoints.push_back(std::move(w));
  }
  // Done after merging, because only then is it known which waypoint is last.
  for (size_t i = 0; i < waypoints.size(); ++i) {
    waypoints[i].isFirst = i == 0;
    waypoints[i].isLast = i + 1 == waypoints.size();
    waypoints[i].isKey = false;
  }
  return waypoints;
}

QSet<QString> MapPathFacts::keyWaypointIDs(const std::vector<MapPathWaypoint>& waypoints, size_t limit) {
  QSet<QString> keys;
  if (waypoints.size() <= limit) {
    for (const auto& w : waypoints) keys.insert(w.id);
    return keys;
  }
  // Starting both maxima at 1 keeps the divisions below defined when every middle stay is 0.
  double maxDwell = 1;
  double maxCount = 1;
  for (size_t i = 1; i + 1 < waypoints.size(); ++i) {
    maxDwell = std::max(maxDwell, waypoints[i].dwellSeconds);
    maxCount = std::max(maxCount, static_cast<double>(waypoints[i].count));
  }
  std::vector<std::pair<double, size_t>> middle;
  for (size_t i = 1; i + 1 < waypoints.size(); ++i) {
    const MapPathWaypoint& w = waypoints[i];
    // Stay weighs up to 2, photo count up to 1, and having tags adds 0.15. A tagged place with
    // 1800 s of a longest 3600 s and 10 of at most 20 photos scores 1 + 0.5 + 0.15 = 1.65.
    const double score =
        2 * w.dwellSeconds / maxDwell + static_cast<double>(w.count) / maxCount + (w.tags.isEmpty() ? 0 : 0.15);
    middle.emplace_back(score, i);
  }
  // The stable sort lets the earlier place on the route win a tie.
  std::stable_sort(middle.begin(), middle.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  // Both ends go in before any middle place, so the default limit of 5 leaves room for three. They
  // stay even with a limit below 2.
  keys.insert(waypoints.front().id);
  keys.insert(waypoints.back().id);
  for (const auto& [score, i] : middle) {
    if (keys.size() >= static_cast<qsizetype>(limit)) break;
    keys.insert(waypoints[i].id);
  }
  return keys;
}

QString MapPathFacts::durationText(double seconds) {
  // Rounding to whole seconds comes first and minutes are then cut off: 59.6 s reads "1 分钟", while
  // 3599 s reads "59 分钟".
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

QString MapPathFacts::weekdayText(const std::optional<QDateTime>& date) {
  if (!date) return {};
  // The locale is fixed, so the weekday is Chinese whatever the system language.
  return QLocale(QLocale::Chinese, QLocale::China).toString(MapDateParser::localDate(*date), QStringLiteral("dddd"));
}

std::optional<QString> MapPathFacts::cleanPlace(const std::optional<QString>& place) {
  if (!place) return std::nullopt;
  QString trimmed = place->trimmed();
  // Compared after trimming, so " Unknown " is dropped too; the match is case-sensitive.
  if (trimmed.isEmpty() || trimmed == QStringLiteral("未知") || trimmed == QStringLiteral("Unknown")) return std::nullopt;
  return trimmed;
}

QString MapPathFacts::shortPlace(const QString& place) { return MapText::prefix(MapText::beforeDot(place), 14); }

QString MapPathFacts::scenePhrase(const QString& scene) {
  struct Row {
    const char* keyword;
    const char* phrase;
  };
  static const std::array<Row, 11> rows{{{"人像", "街巷与人群"},
                                         {"纪实", "街巷与人群"},
                                         {"城市", "街巷和建筑"},
                                         {"建筑", "街巷和建筑"},
                                         {"风光", "开阔的风景"},
                                         {"自然", "开阔的风景"},
                                         {"美食", "餐桌和安静的角落"},
                                         {"静物", "餐桌和安静的角落"},
                                         {"植物", "花园和树影"},
                                         {"花园", "花园和树影"},
                                         {"交通", "车站和街道"}}};
  // The first row whose keyword occurs anywhere in the scene wins, so row order matters: "城市风光"
  // matches "城市" before "风光" and gives "街巷和建筑".
  for (const Row& row : rows) {
    if (scene.contains(QString::fromUtf8(row.keyword))) return QString::fromUtf8(row.phrase);
  }
  return scene;
}
