#pragma once

#include <QString>

#include <vector>

namespace mapcanvas {

struct Place;

// Chinese names of the base map's cities, for a Chinese interface. The gazetteer is ICU's:
// the Chinese names of the cities that name time zones, matched to a place by country and
// English name, and a few large cities no time zone is named after.
class PlaceNames {
 public:
  // The Chinese name of a city given in English, or empty when the gazetteer has none.
  static QString chinese(const QString& countryCode, const QString& englishName);
  // Each place the gazetteer knows takes its Chinese name.
  static void useChinese(std::vector<Place>& places);
};

}  // namespace mapcanvas
