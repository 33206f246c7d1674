/*
 * Turns the map's days and the names gathered so far into everything one memory map draws. The
 * steps of build() lean on each other: the days in scope settle the style, the style's theme
 * settles the pins' landmarks, and the pins then supply the distance, the title tokens and the
 * snapshot region. A single day gives pins for its stops, a whole trip gives pins for its days.
 * Names are looked up among the resolved ones first, then among the day names, and are cleaned
 * before they reach a label.
 */
#include "CityMapBlueprintBuilder.h"

#include "core/Settings.h"
#include "map/MapGeometry.h"
#include "map/MapText.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace CityMapBlueprintBuilder {

namespace {

constexpr double kTripRadiusKm = 260;
constexpr size_t kTripDays = 12;
constexpr size_t kTripPins = 7;
constexpr size_t kDayStops = 6;
constexpr double kTripPinGapKm = 0.8;
constexpr double kStopPinGapKm = 0.25;

// NaN and infinities fail here, which keeps them out of the min and max that frame the snapshot
// region; the bounds themselves, such as latitude 90, pass.
bool valid(const MapCoordinate& c) {
  return std::isfinite(c.latitude) && std::isfinite(c.longitude) && std::abs(c.latitude) <= 90 &&
         std::abs(c.longitude) <= 180;
}

// A key stored with an empty value still counts as found. Callers chain value_or, so an empty
// resolved name ends the search and the day's place name isn't tried.
std::optional<QString> lookup(const QHash<QString, QString>& names, const QString& key) {
  const auto it = names.constFind(key);
  if (it == names.cend()) return std::nullopt;
  return *it;
}

QString hhmm(const std::optional<QDateTime>& date) {
  return date ? date->toLocalTime().toString(QStringLiteral("HH:mm")) : QString();
}

}  // namespace

const QStringList& noiseSceneWords() { return MapText::noiseSceneWords(); }

QString cleanPlaceName(const QString& name) { return MapText::cleanPlaceName(name); }

// Walks the parts from the end and skips those that trim to nothing. Text without a usable part
// comes back unchanged, so an empty label gives an empty token, which the title step drops.
QString compactCityToken(const QString& text) {
  const QStringList parts = text.split(QStringLiteral("·"), Qt::SkipEmptyParts);
  for (auto it = parts.crbegin(); it != parts.crend(); ++it) {
    const QString segment = MapText::trimmed(*it, QStringLiteral(" "));
    if (!segment.isEmpty()) return segment;
  }
  return text;
}

void sortByDayKey(std::vector<MapDay>& days) {
  std::stable_sort(days.begin(), days.end(), [](const MapDay& a, const MapDay& b) { return a.id < b.id; });
}

QString distanceText(double km) {
  if (km < 1) return QString::number(static_cast<qint64>(std::round(km * 1000))) + QStringLiteral(" m");
  if (km >= 1000) return QString::asprintf("%.0f km", km);
  return QString::asprintf("%.1f km", km);
}

CityMapBlueprint build(const Input& input) { return build(input, Settings::shared()); }

CityMapBlueprint build(const Input& in, Settings& settings) {
  CityMapBlueprint blueprint;

  // 1, 2. The primary day and the days in scope.
  std::optional<MapDay> primary = in.selectedDay;
  if (!primary && !in.days.empty()) primary = in.days.front();
  std::vector<MapDay> scope;
  if (primary && !in.useAllTrips) {
    scope.push_back(*primary);
  } else if (primary) {
    // Days are taken in list order until twelve have matched and are sorted only afterwards, so
    // with newest-first input a long trip keeps its most recent days.
    for (const MapDay& d : in.days) {
      if (scope.size() >= kTripDays) break;
      if (MapGeometry::distanceKm(d.center, primary->center) <= kTripRadiusKm) scope.push_back(d);
    }
    sortByDayKey(scope);
    // A selected day with an empty days list matches nothing, so the primary day is put in by
    // hand. From here on, scope is empty only when there is no primary day.
    if (scope.empty()) scope.push_back(*primary);
  }

  // 3. The region's style from the names known so far.
  QStringList hints;
  for (const MapDay& d : scope) {
    if (const auto name = lookup(in.resolvedStopNames, d.id)) {
      hints << *name;
    } else if (const auto dayName = lookup(in.dayPlaceNames, d.id)) {
      hints << *dayName;
    }
  }
  const QString hintText = hints.join(QLatin1Char(' ')) + QLatin1Char(' ') + in.regionCityHint;
  blueprint.resolvedStyle = MapRegionStyleResolver::resolve(primary ? primary->center : MapCoordinate{0, 0}, hintText,
                                                            in.regionISOCountryCode, settings);
  blueprint.regionTheme = blueprint.resolvedStyle.theme;
  QSet<HandDrawnLandmarkKind> used;
  // Each call hands infer the kinds given so far and records its own result, so the order in which
  // pins are built can change their landmarks.
  const auto kindFor = [&](const QString& name, int index) {
    const HandDrawnLandmarkKind kind = HandDrawnLandmarkKinds::infer(name, blueprint.regionTheme, index, used);
    used.insert(kind);
    return kind;
  };

  // 4. Pins.
  std::vector<MapCoordinate> route;
  // An empty scope takes this branch too and makes no pins, which keeps scope.front() in the other
  // branch valid.
  if (scope.empty() || in.useAllTrips) {
    for (size_t i = 0; i < scope.size() && blueprint.stops.size() < kTripPins; ++i) {
      const MapDay& d = scope[i];
      const QString name = cleanPlaceName(
          lookup(in.resolvedStopNames, d.id).value_or(lookup(in.dayPlaceNames, d.id).value_or(QString())));
      // The centre joins the route before the gap test, so a day too close to the last pin loses
      // its pin but still shapes the line. The test starts once two pins exist: two days in one
      // town both stay, and a third within 0.8 km of the second is dropped.
      route.push_back(d.center);
      if (blueprint.stops.size() >= 2 && MapGeometry::distanceKm(blueprint.stops.back().coordinate, d.center) < kTripPinGapKm) {
        continue;
      }
      CityMapStopPin pin;
      pin.id = d.id;
      pin.label = name.isEmpty() ? d.shortDayLabel() : name;
      pin.placeholderLabel = name.isEmpty();
      pin.dateOrTime = name.isEmpty() ? QString() : d.shortDayLabel();
      pin.coordinate = d.center;
      pin.landmark = kindFor(name, static_cast<int>(i));
      if (d.bestPhoto) pin.photoPath = d.bestPhoto->filePath;
      pin.photoCount = static_cast<qint64>(d.photos.size());
      blueprint.stops.push_back(std::move(pin));
    }
  } else {
    const MapDay& d = scope.front();
    const QString dayName = cleanPlaceName(
        lookup(in.resolvedStopNames, d.id).value_or(lookup(in.dayPlaceNames, d.id).value_or(in.regionCityHint)));
    for (const MapPhotoPoint& p : d.photos) {
      if (valid(p.coordinate())) route.push_back(p.coordinate());
    }
    // k counts the stops looked at, not the pins made, so a skipped stop uses up one of the six
    // places. The number counts pins: in a day named Kyoto, if the second stop lies within 0.25 km
    // of the first, the third becomes "Kyoto #2".
    for (size_t k = 0; k < d.stops.size() && k < kDayStops; ++k) {
      const MapDayStop& stop = d.stops[k];
      if (!blueprint.stops.empty() &&
          MapGeometry::distanceKm(blueprint.stops.back().coordinate, stop.center) < kStopPinGapKm) {
        continue;
      }
      const QString stopName = cleanPlaceName(lookup(in.resolvedStopNames, stop.id).value_or(QString()));
      CityMapStopPin pin;
      pin.id = stop.id;
      const QString number = QString::number(blueprint.stops.size() + 1);
      if (!stopName.isEmpty()) {
        pin.label = stopName;
      } else if (k == 0 && !dayName.isEmpty()) {
        pin.label = dayName;
      } else if (!dayName.isEmpty()) {
        pin.label = dayName + QStringLiteral(" #") + number;
      } else {
        pin.label = QStringLiteral("行程点 ") + number;
        pin.placeholderLabel = true;
      }
      pin.dateOrTime = hhmm(stop.startDate);
      pin.coordinate = stop.center;
      pin.landmark = kindFor(pin.label + QLatin1Char(' ') + dayName, static_cast<int>(k));
      if (stop.bestPhoto) pin.photoPath = stop.bestPhoto->filePath;
      pin.photoCount = stop.count();
      blueprint.stops.push_back(std::move(pin));
    }
    // The first stop is never skipped, so having no pins here means the day has no stops; its
    // first photo then stands for the whole day.
    if (blueprint.stops.empty() && !d.photos.empty()) {
      const MapPhotoPoint& first = d.photos.front();
      CityMapStopPin pin;
      pin.id = d.id;
      pin.label = dayName.isEmpty() ? d.shortDayLabel() : dayName;
      pin.placeholderLabel = dayName.isEmpty();
      pin.dateOrTime = dayName.isEmpty() ? QString() : d.shortDayLabel();
      pin.coordinate = first.coordinate();
      pin.landmark = kindFor(dayName, 0);
      pin.photoPath = first.filePath;
      pin.photoCount = d.count();
      blueprint.stops.push_back(std::move(pin));
    }
  }

  // 5, 6, 7. Distance, counts, route.
  for (size_t i = 1; i < blueprint.stops.size(); ++i) {
    // Adds up the legs from pin to pin, so the figure ignores the route's photo points and any day
    // or stop left without a pin.
    blueprint.distanceKm += MapGeometry::distanceKm(blueprint.stops[i - 1].coordinate, blueprint.stops[i].coordinate);
  }
  for (const MapDay& d : scope) blueprint.totalPhotos += d.count();
  blueprint.dayCount = static_cast<qint64>(scope.size());
  if (route.size() >= 2) {
    blueprint.routeCoords = route;
  } else {
    for (const CityMapStopPin& pin : blueprint.stops) blueprint.routeCoords.push_back(pin.coordinate);
  }

  // 8, 9. Title: the pins' city tokens (numbered stops of a named day, "Kyoto #2", included);
  // date and "行程点" placeholders and empty tokens fall through to the later fallbacks, so the
  // title is never empty.
  QStringList tokens;
  for (const CityMapStopPin& pin : blueprint.stops) {
    const QString token = compactCityToken(pin.label);
    if (token.isEmpty() || pin.placeholderLabel || token.startsWith(QStringLiteral("行程点")) || tokens.contains(token)) {
      continue;
    }
    tokens << token;
  }
  if (tokens.isEmpty() && !in.regionCityHint.isEmpty()) {
    const QString hint = cleanPlaceName(in.regionCityHint);
    if (!hint.isEmpty()) tokens << hint;
  }
  if (!tokens.isEmpty()) {
    blueprint.title = tokens.mid(0, 3).join(QStringLiteral(" · "));
  } else if (scope.empty()) {
    blueprint.title = QStringLiteral("城市手绘地图");
  } else {
    const QString named = cleanPlaceName(lookup(in.dayPlaceNames, scope.front().id).value_or(QString()));
    blueprint.title = named.isEmpty() ? scope.front().dateLabel() + QStringLiteral(" 手绘旅图") : named;
  }

  // 10. Subtitle.
  blueprint.subtitle = QString::number(blueprint.dayCount) + QStringLiteral(" 天行程 · ") +
                       QLocale().toString(blueprint.totalPhotos) + QStringLiteral(" 张快门 · 约 ") +
                       distanceText(blueprint.distanceKm);

  // 11. Snapshot region and badge.
  std::vector<MapCoordinate> placed;
  for (const CityMapStopPin& pin : blueprint.stops) {
    if (valid(pin.coordinate)) placed.push_back(pin.coordinate);
  }
  if (placed.empty()) {
    blueprint.snapshotRegion = {{34.69, 135.5}, 0.12, 0.12};
  } else {
    double minLat = placed.front().latitude, maxLat = minLat, minLon = placed.front().longitude, maxLon = minLon;
    for (const MapCoordinate& c : placed) {
      minLat = std::min(minLat, c.latitude);
      maxLat = std::max(maxLat, c.latitude);
      minLon = std::min(minLon, c.longitude);
      maxLon = std::max(maxLon, c.longitude);
    }
    // The pins' span is widened about twofold for a margin, then clamped: latitudes 35.00 to 35.10
    // give 0.205 degrees, and a single pin, whose span is 0, gets 0.04.
    blueprint.snapshotRegion = {{(minLat + maxLat) / 2, (minLon + maxLon) / 2},
                                std::clamp((maxLat - minLat) * 2.05, 0.04, 6.0),
                                std::clamp((maxLon - minLon) * 2.05, 0.04, 8.0)};
  }
  const MapCoordinate& c = blueprint.snapshotRegion.center;
  blueprint.coordBadge = QString::asprintf("%.2f°%s · %.2f°%s", std::abs(c.latitude), c.latitude >= 0 ? "N" : "S",
                                           std::abs(c.longitude), c.longitude >= 0 ? "E" : "W");
  return blueprint;
}

}  // namespace CityMapBlueprintBuilder
