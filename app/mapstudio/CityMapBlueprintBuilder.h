#pragma once

#include "CityMapBlueprint.h"

#include "map/MapDay.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

class Settings;

// Builds a memory map's blueprint from the map's days and the names gathered so far. Pure
// apart from the theme resolver's removal of old preference keys; cheap enough to run on
// every read.
namespace CityMapBlueprintBuilder {

// Scene-category texts that are no part of a place's name.
const QStringList& noiseSceneWords();

struct Input {
  std::vector<MapDay> days;  // newest first, as the map holds them
  std::optional<MapDay> selectedDay;
  bool useAllTrips = false;
  QHash<QString, QString> dayPlaceNames;      // by day id
  QHash<QString, QString> resolvedStopNames;  // by pin id
  QString regionCityHint;
  std::optional<QString> regionISOCountryCode;
};

CityMapBlueprint build(const Input& input, Settings& settings);
CityMapBlueprint build(const Input& input);

// Trimmed, scene words and separators taken off, 15 characters or more cut to 13 and "…".
QString cleanPlaceName(const QString& name);
// The last part after a "·": "京都 · 祇園" gives "祇園".
QString compactCityToken(const QString& text);
// Oldest first by day key, stable.
void sortByDayKey(std::vector<MapDay>& days);
// "346 m", "12.3 km", "1234 km".
QString distanceText(double km);

}  // namespace CityMapBlueprintBuilder
