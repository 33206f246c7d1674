/*
 * Turns archive trips and the map's days into the trips, labels, cover paths and places that a row
 * shows. The functions keep no results between calls; they are tied together by the day keys,
 * which lies compares to decide which map days belong to a trip. displayTrips comes first, since
 * the ids and date ranges of the parts it makes are what the other functions then work on.
 */
#include "MapTripArchiveRules.h"

#include "MapGeometry.h"
#include "MapText.h"

#include <QDate>
#include <QLocale>

#include <algorithm>

namespace MapTripArchiveRules {

namespace {

std::optional<QDate> parseDay(const QString& key) {
  const QDate date = QDate::fromString(key, QStringLiteral("yyyy-MM-dd"));
  return date.isValid() ? std::optional(date) : std::nullopt;
}

const QLocale& chinese() {
  static const QLocale locale(QLocale::Chinese, QLocale::China);
  return locale;
}

// Builds one stretch as a trip of its own. The segment must not be empty and must be in date
// order, as its ends give the title and range. Both day counts are the number of map days in the
// stretch, not figures from the archive.
MapTripArchiveTrip part(const MapTripArchiveTrip& trip, const std::vector<const MapDay*>& segment, int number) {
  MapTripArchiveTrip t;
  t.id = trip.id + QStringLiteral("-geo-") + QString::number(number);
  const QString first = segment.front()->shortDayLabel();
  const QString last = segment.back()->shortDayLabel();
  t.title = first == last ? first : first + QStringLiteral("–") + last;
  t.start = segment.front()->id;
  t.end = segment.back()->id;
  t.dayCount = qint64(segment.size());
  t.locatedDayCount = qint64(segment.size());
  const MapDay* peak = segment.front();
  for (const MapDay* day : segment) {
    t.photoCount += qint64(day->photos.size());
    // The strict comparison keeps the earliest day on a tie: with 5, 9 and 9 photos the second day
    // is the peak.
    if (day->photos.size() > peak->photos.size()) peak = day;
  }
  t.peakDay = peak->id;
  t.peakCount = qint64(peak->photos.size());
  t.latitude = peak->center.latitude;
  t.longitude = peak->center.longitude;
  t.category = trip.category;
  return t;
}

}  // namespace

// Comparing strings gives date order because the keys are zero-padded from year to day.
bool lies(const MapDay& day, const MapTripArchiveTrip& trip) { return trip.start <= day.id && day.id <= trip.end; }

std::vector<MapTripArchiveTrip> displayTrips(const MapTripArchive& archive, const std::vector<MapDay>& days) {
  std::vector<MapTripArchiveTrip> out;
  for (const MapTripArchiveTrip& trip : archive.trips) {
    std::vector<const MapDay*> inside;
    for (const MapDay& day : days) {
      if (lies(day, trip)) inside.push_back(&day);
    }
    std::sort(inside.begin(), inside.end(), [](const MapDay* a, const MapDay* b) { return a->id < b->id; });
    std::vector<std::vector<const MapDay*>> segments;
    for (const MapDay* day : inside) {
      // Measured from the last day added, not the first of the stretch: two hops of 200 km in one
      // direction stay together although the ends lie 400 km apart.
      if (segments.empty() || MapGeometry::distanceKm(segments.back().back()->center, day->center) > kSplitKm) {
        segments.push_back({day});
      } else {
        segments.back().push_back(day);
      }
    }
    // With no map day or a single stretch the trip keeps its own id and the archive's counts.
    if (segments.size() < 2) {
      out.push_back(trip);
      continue;
    }
    // Segments are in date order, so they are read from the back: of three, index 2 becomes part
    // 0.
    for (int n = 0; n < int(segments.size()); ++n) out.push_back(part(trip, segments[segments.size() - 1 - size_t(n)], n));
  }
  return out;
}

QString rangeLabel(const MapTripArchiveTrip& trip) {
  const auto start = parseDay(trip.start);
  const auto end = parseDay(trip.end);
  // A key that is no valid date falls back to the title.
  if (!start || !end) return trip.title;
  const QString format = QStringLiteral("yyyy.MM.dd");
  if (trip.start == trip.end) return chinese().toString(*start, format);
  return chinese().toString(*start, format) + QStringLiteral(" – ") + chinese().toString(*end, format);
}

QString peakLabel(const MapTripArchiveTrip& trip) {
  const auto peak = parseDay(trip.peakDay);
  if (!peak) return trip.peakDay;
  return chinese().toString(*peak, QStringLiteral("MM.dd")) + QStringLiteral(" 最密 ") +
         QLocale().toString(trip.peakCount) + QStringLiteral(" 张");
}

std::optional<MapDay> matchingMapDay(const MapTripArchiveTrip& trip, const std::vector<MapDay>& days) {
  for (const MapDay& day : days) {
    // The order of days decides which match wins, not the order of these three tests.
    if (day.id == trip.peakDay || day.id == trip.start || day.id == trip.end) return day;
  }
  for (const MapDay& day : days) {
    if (lies(day, trip)) return day;
  }
  return std::nullopt;
}

QStringList photoPaths(const MapTripArchiveTrip& trip, const std::vector<MapDay>& days,
                       const QMap<QString, QStringList>& coversByDate) {
  QStringList held;
  // Returns true once the list is full, which lets each loop below stop at once; a repeated path
  // adds nothing.
  auto take = [&](const QString& path) {
    if (held.size() < qsizetype(kCovers) && !held.contains(path)) held << path;
    return held.size() >= qsizetype(kCovers);
  };
  for (const MapDay& day : days) {
    if (!lies(day, trip)) continue;
    for (const MapPhotoPoint& photo : day.photos) {
      if (take(photo.filePath)) return held;
    }
  }
  for (const QString& key : {trip.peakDay, trip.start, trip.end}) {
    for (const QString& path : coversByDate.value(key)) {
      if (take(path)) return held;
    }
  }
  for (auto it = coversByDate.begin(); it != coversByDate.end(); ++it) {
    if (it.key() < trip.start || it.key() > trip.end) continue;
    for (const QString& path : it.value()) {
      if (take(path)) return held;
    }
  }
  return held;
}

std::optional<QString> placeLabel(const MapTripArchiveTrip& trip, const std::vector<MapDay>& days,
                                  const QHash<QString, QString>& dayPlaceNames,
                                  const QHash<QString, QString>& resolvedTripPlaces) {
  // Parts have ids of their own, so each can hold its own looked-up place.
  if (const QString resolved = resolvedTripPlaces.value(trip.id); !resolved.isEmpty()) return resolved;
  QStringList kept;
  for (const MapDay& day : days) {
    if (!lies(day, trip)) continue;
    const auto it = dayPlaceNames.find(day.id);
    if (it == dayPlaceNames.end() || it->isEmpty()) continue;
    const QString clean = MapText::cleanPlaceName(*it);
    if (!clean.isEmpty() && !kept.contains(clean)) kept << clean;
  }
  if (kept.isEmpty()) return std::nullopt;
  // Keeps the first two distinct names in the order of days.
  return kept.mid(0, 2).join(QStringLiteral(" · "));
}

}  // namespace MapTripArchiveRules
