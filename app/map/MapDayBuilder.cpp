/*
 * Turns a flat list of photos into map days: days groups them by local date, sorts each group,
 * cleans its GPS track, cuts the track into stops and has makeDay fill in the rest. Distance,
 * centre, altitude and stops come from the cleaned track, while dates, categories and the best
 * photo come from all of the day's photos. Grouping and cleaning work on pointers into the
 * caller's list, which must stay unchanged meanwhile; the finished days hold copies.
 */
#include "MapDayBuilder.h"

#include "MapDateParser.h"
#include "MapGeometry.h"

#include <QDate>
#include <QHash>

#include <algorithm>
#include <map>

namespace MapDayBuilder {

namespace {

constexpr double kDayPadding = 2.2;
// In seconds, 45 minutes. It both splits stops and limits how far sanitizedTrack looks ahead, so a
// change affects both.
constexpr double kStopPauseSeconds = 2700;
constexpr double kStopMoveKm = 1.2;
constexpr double kJitterKm = 0.08;
constexpr int kReferenceWindow = 9;
constexpr int kLookAhead = 20;

double dist(const MapPhotoPoint& a, const MapPhotoPoint& b) {
  return MapGeometry::distanceKm(a.coordinate(), b.coordinate());
}

// Seconds from a to b: 60 when b is undated, else at least 1 (an undated a is long ago).
double gap(const MapPhotoPoint& a, const MapPhotoPoint& b) {
  // With this fixed minute an undated photo counts as faster than 240 km/h once it is more than 4
  // km away.
  if (!b.captureDate) return 60;
  // The floor of 1 keeps speed from dividing by zero for photos of the same second: 0.1 km apart
  // then counts as 360 km/h.
  return std::max(1.0, captureSeconds(b, 0) - captureSeconds(a, kDistantPast));
}

// km/h from a to b.
double speed(const MapPhotoPoint& a, const MapPhotoPoint& b) { return dist(a, b) / (gap(a, b) / 3600.0); }

bool earlierThan(const MapPhotoPoint* a, const MapPhotoPoint* b) {
  // Undated photos sort last. Equal times fall back on the file name, so bursts keep a steady
  // order.
  const double ta = captureSeconds(*a, kDistantFuture);
  const double tb = captureSeconds(*b, kDistantFuture);
  if (ta != tb) return ta < tb;
  return a->fileName < b->fileName;
}

std::vector<MapPhotoPoint> copies(const std::vector<const MapPhotoPoint*>& refs) {
  std::vector<MapPhotoPoint> points;
  points.reserve(refs.size());
  for (const MapPhotoPoint* p : refs) points.push_back(*p);
  return points;
}

std::pair<std::optional<QDateTime>, std::optional<QDateTime>> dateRange(const std::vector<MapPhotoPoint>& photos) {
  // Scans the whole list, so the order of the photos does not matter. Both ends stay empty when no
  // photo is dated.
  std::optional<QDateTime> first;
  std::optional<QDateTime> last;
  for (const MapPhotoPoint& p : photos) {
    if (!p.captureDate) continue;
    if (!first || *p.captureDate < *first) first = p.captureDate;
    if (!last || *p.captureDate > *last) last = p.captureDate;
  }
  return {first, last};
}

QString summaryText(const MapDay& day) {
  // Reads the dates, stops, scene label and best photo of the day, so makeDay calls it after
  // setting them.
  const QString n = QString::number(day.photos.size());
  if (!day.startDate || !day.endDate) return n + QStringLiteral(" 张照片，时间信息不完整。");
  const QString span = MapDateParser::timeLabel(*day.startDate) + QStringLiteral("–") +
                       MapDateParser::timeLabel(*day.endDate);
  const QString head = n + QStringLiteral(" 张 · ") + span + QStringLiteral(" · ") + QString::number(day.stops.size());
  // Must match the text sceneLabel returns for no categories, or the summary would show that
  // placeholder as a scene.
  if (day.sceneLabel == QStringLiteral("待 AI 读图")) return head + QStringLiteral(" 个停留点，正在识别画面。");
  return head + QStringLiteral(" 个停留点 · ") + day.sceneLabel + QStringLiteral("（主图 ") + day.bestTimeLabel() +
         QStringLiteral("）");
}

MapDay makeDay(const QString& id, const QDateTime& date, std::vector<MapPhotoPoint> photos,
               std::vector<MapPhotoPoint> trackPhotos, std::vector<MapDayStop> stops) {
  MapDay day;
  day.id = id;
  day.date = date;
  // Has to run before photos is moved away below, since an empty track is replaced by a copy of
  // it.
  day.trackPhotos = trackPhotos.empty() ? photos : std::move(trackPhotos);
  std::tie(day.startDate, day.endDate) = dateRange(photos);
  day.center = MapGeometry::center(day.trackPhotos);
  day.altitude = MapGeometry::altitude(day.trackPhotos, kDayPadding);
  day.distanceKm = chainDistance(day.trackPhotos);
  day.categoryCounts = categoryCounts(photos);
  day.bestPhoto = bestPhoto(photos);
  day.cover = day.bestPhoto ? day.bestPhoto : (photos.empty() ? std::nullopt : std::optional(photos.front()));
  day.sceneLabel = sceneLabel(day.categoryCounts);
  day.photos = std::move(photos);
  day.stops = std::move(stops);
  day.aiSummary = summaryText(day);
  return day;
}

// Where a track starts: the photo nearest all others among the first few is the reference;
// leading photos far from it (a stale position from before the fix) are dropped.
size_t trackStart(const std::vector<const MapPhotoPoint*>& p) {
  const size_t m = std::min<size_t>(p.size(), kReferenceWindow);
  size_t reference = 0;
  double bestSum = 0;
  for (size_t i = 0; i < m; ++i) {
    double sum = 0;
    for (size_t j = 0; j < m; ++j) {
      if (j != i) sum += dist(*p[i], *p[j]);
    }
    // The strict comparison leaves a tie with the earlier photo, which drops fewer leading ones.
    if (i == 0 || sum < bestSum) {
      bestSum = sum;
      reference = i;
    }
  }
  if (reference == 0 || dist(*p[0], *p[reference]) <= 0.8) return 0;
  // Good photos ahead of the reference are kept: with the reference at 4, photos 0 and 1 at 5 km
  // and photo 2 at 0.3 km, the track starts at 2.
  for (size_t j = 0; j < reference; ++j) {
    if (dist(*p[j], *p[reference]) <= 0.5) return j;
  }
  return reference;
}

}  // namespace

double captureSeconds(const MapPhotoPoint& point, double fallback) {
  return point.captureDate ? static_cast<double>(point.captureDate->toMSecsSinceEpoch()) / 1000.0 : fallback;
}

QString dayKey(const QDateTime& date) { return MapDateParser::dayKey(date); }

std::vector<MapDay> days(const std::vector<MapPhotoPoint>& points) {
  // Grouped by local calendar day, in input order within a day; newest day first.
  std::map<QDate, std::vector<const MapPhotoPoint*>, std::greater<>> groups;
  for (const MapPhotoPoint& p : points) {
    // Undated photos are left out here and so belong to no day.
    if (p.captureDate) groups[MapDateParser::localDate(*p.captureDate)].push_back(&p);
  }
  std::vector<MapDay> result;
  result.reserve(groups.size());
  for (auto& [date, refs] : groups) {
    std::stable_sort(refs.begin(), refs.end(), earlierThan);
    const QDateTime start = MapDateParser::startOfLocalDay(date);
    const QString key = date.toString(QStringLiteral("yyyy-MM-dd"));
    std::vector<MapPhotoPoint> track = copies(sanitizedTrack(refs));
    // Stops are cut from the cleaned track, so a photo dropped as a glitch is still among the
    // day's photos but in none of its stops.
    std::vector<MapDayStop> stops = buildStops(key, track);
    result.push_back(makeDay(key, start, copies(refs), std::move(track), std::move(stops)));
  }
  return result;
}

std::vector<MapPhotoPoint> sanitizedTrack(const std::vector<MapPhotoPoint>& photos) {
  std::vector<const MapPhotoPoint*> refs;
  refs.reserve(photos.size());
  for (const MapPhotoPoint& p : photos) refs.push_back(&p);
  return copies(sanitizedTrack(refs));
}

std::vector<const MapPhotoPoint*> sanitizedTrack(const std::vector<const MapPhotoPoint*>& p) {
  const size_t n = p.size();
  if (n < 2) return p;
  if (n == 2) {
    // With two photos there is no third to confirm either, so the second goes only on an
    // impossible jump: 10 km in 20 s is 1800 km/h.
    if (dist(*p[0], *p[1]) > 2 && speed(*p[0], *p[1]) > 1050) return {p[0]};
    return p;
  }
  const size_t s = trackStart(p);
  std::vector<const MapPhotoPoint*> kept{p[s]};
  kept.reserve(n - s);
  for (size_t i = s + 1; i < n; ++i) {
    const MapPhotoPoint& c = *p[i];
    // Measured from the last kept photo, not the one before in the list, so a dropped glitch does
    // not distort the next check.
    const MapPhotoPoint& last = *kept.back();
    const double P = dist(last, c);
    const double W = speed(last, c);
    const double g = gap(last, c);
    // How near a later photo must come to count as a return, growing with the jump: 2 km gives
    // 0.7, and 10 km is held at 1.5.
    const double X = std::clamp(0.35 * P, 0.25, 1.5);
    int support = 0;
    bool dropped = false;
    // Looks at no more than 19 later photos, and stops sooner at one taken over 45 minutes after
    // c.
    for (size_t k = i + 1; k < std::min(n, i + kLookAhead); ++k) {
      const MapPhotoPoint& next = *p[k];
      if (next.captureDate && c.captureDate && captureSeconds(next, 0) - captureSeconds(c, 0) > kStopPauseSeconds) break;
      if (dist(last, next) <= X) {
        // The track comes back to where it was: c was a glitch when it went far or fast.
        dropped = P > 0.25 && (P > 5 || W > 45);
        break;
      }
      if (dist(c, next) <= 3) ++support;
    }
    if (dropped) continue;
    const bool tooFast = P > 0.35 && W > 240;
    // A flight of 900 km in an hour passes if two later photos lie within 3 km of its end. With a
    // single one there, the arrival is left out of the track.
    const bool confirmedTravel = W <= 1050 && g >= 1800 && support >= 2;
    if (tooFast && !confirmedTravel) continue;
    kept.push_back(&c);
  }
  return kept;
}

std::vector<MapDayStop> buildStops(const QString& dayID, const std::vector<MapPhotoPoint>& photos) {
  // Where each stay begins, then each stay copied once.
  std::vector<size_t> starts;
  for (size_t i = 0; i < photos.size(); ++i) {
    if (i == 0) {
      starts.push_back(0);
      continue;
    }
    const MapPhotoPoint& prev = photos[i - 1];
    const MapPhotoPoint& c = photos[i];
    // An undated photo never counts as a pause, while a dated one after an undated one does,
    // because the latter is taken as long ago.
    const bool paused = c.captureDate && captureSeconds(c, 0) - captureSeconds(prev, kDistantPast) > kStopPauseSeconds;
    // Distance is taken from the photo before, not from the start of the stay, so ten steps of 1
    // km without a pause remain one stop.
    if (paused || dist(prev, c) > kStopMoveKm) starts.push_back(i);
  }
  std::vector<MapDayStop> stops;
  stops.reserve(starts.size());
  for (size_t i = 0; i < starts.size(); ++i) {
    const auto first = photos.begin() + static_cast<std::ptrdiff_t>(starts[i]);
    // A stay ends where the next begins, so each photo lands in exactly one stop.
    const auto last = i + 1 < starts.size() ? photos.begin() + static_cast<std::ptrdiff_t>(starts[i + 1]) : photos.end();
    MapDayStop stop;
    stop.id = dayID + QStringLiteral("-stop-") + QString::number(i);
    stop.photos.assign(first, last);
    std::tie(stop.startDate, stop.endDate) = dateRange(stop.photos);
    stop.center = MapGeometry::center(stop.photos);
    stop.bestPhoto = bestPhoto(stop.photos);
    stop.sceneLabel = sceneLabel(categoryCounts(stop.photos));
    stops.push_back(std::move(stop));
  }
  return stops;
}

std::vector<MapDay::CategoryCount> categoryCounts(const std::vector<MapPhotoPoint>& photos) {
  QHash<QString, qint64> counts;
  for (const MapPhotoPoint& p : photos) {
    if (const auto category = p.aiCategory()) ++counts[*category];
  }
  std::vector<MapDay::CategoryCount> list(counts.keyValueBegin(), counts.keyValueEnd());
  std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) {
    // Ties go by name because the hash gives its entries in no fixed order.
    return a.second != b.second ? a.second > b.second : a.first < b.first;
  });
  return list;
}

std::optional<MapPhotoPoint> bestPhoto(const std::vector<MapPhotoPoint>& photos) {
  if (photos.empty()) return std::nullopt;
  const MapPhotoPoint* best = &photos.front();
  for (const MapPhotoPoint& b : photos) {
    // Ranks by pick score, then pixel count, then earlier capture, with undated photos last. On a
    // full tie the one earlier in the list stays.
    const bool better = b.pickScore > best->pickScore ||
                        (b.pickScore == best->pickScore &&
                         (b.pixelCount() > best->pixelCount() ||
                          (b.pixelCount() == best->pixelCount() &&
                           captureSeconds(*best, kDistantFuture) > captureSeconds(b, kDistantFuture))));
    if (better) best = &b;
  }
  return *best;
}

QString sceneLabel(const std::vector<MapDay::CategoryCount>& counts) {
  if (counts.empty()) return QStringLiteral("待 AI 读图");
  // Relies on the largest count coming first, as categoryCounts returns it.
  const auto& [topName, topCount] = counts.front();
  for (size_t i = 1; i < counts.size(); ++i) {
    const qint64 count = counts[i].second;
    // Up to 5 photos in the top category, a second needs 2; above that, a third of the top count
    // in whole numbers. A top of 12 asks for 4, a top of 8 for 2.
    const bool qualifies = topCount <= 5 ? count >= 2 : count >= topCount / 3;
    if (!qualifies) continue;
    if (counts[i].first != topName) return topName + QStringLiteral("、") + counts[i].first;
    break;
  }
  return topName;
}

double chainDistance(const std::vector<MapPhotoPoint>& photos) {
  if (photos.size() < 2) return 0;
  const MapPhotoPoint* anchor = &photos.front();
  double total = 0;
  for (size_t i = 1; i < photos.size(); ++i) {
    const double d = dist(*anchor, photos[i]);
    // The anchor stays put on small moves, so jitter adds nothing but slow progress still counts:
    // two steps of 0.05 km in a line add 0.10 at the second.
    if (d < kJitterKm) continue;
    total += d;
    anchor = &photos[i];
  }
  return total;
}

}  // namespace MapDayBuilder
