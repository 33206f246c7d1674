#pragma once

#include "mapcanvas/Geo.h"

#include <QString>

#include <vector>

namespace mapcanvas {

struct Place;

// Chinese names of the base map's cities, for a Chinese interface: ICU's names of the cities
// that name time zones and a few large cities no time zone is named after, matched by country
// and English name; then the world table of towns that the place names come from elsewhere
// (Debian's libgeonames with its Chinese catalogue), matched by country, name and position.
class PlaceNames {
 public:
  // The Chinese name of a city given in English, or empty when the gazetteer has none.
  static QString chinese(const QString& countryCode, const QString& englishName);
  // The same, and where the first list has none, the world table's town of that name and
  // country nearest to `at` within kSameTownKm.
  static QString chinese(const QString& countryCode, const QString& englishName, const Coordinate& at);
  static constexpr double kSameTownKm = 60;
  // Each place the gazetteer knows takes its Chinese name.
  static void useChinese(std::vector<Place>& places);
};

}  // namespace mapcanvas
