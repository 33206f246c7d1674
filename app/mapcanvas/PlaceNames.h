#pragma once

#include "mapcanvas/Geo.h"

#include <QString>

#include <vector>

namespace mapcanvas {

struct Place;

// Chinese names of the base map's cities, for a Chinese interface, by the program's one rule of
// place names: the gazetteer's (service/places). A map place is the gazetteer's town of its
// country with the same name nearest to it (else the town at its very place, a name spelt
// otherwise), and shows that town's own Chinese name, or its region's when the place is named
// after the region (Melekeok). A place the gazetteer has no Chinese for keeps the map's name: a
// map does not write a country or a neighbouring city over a town.
class PlaceNames {
 public:
  static constexpr double kSameTownKm = 60;
  static constexpr double kSamePlaceKm = 8;
  // The Chinese name of a city given in English at `at`, or empty when the gazetteer has none.
  static QString chinese(const QString& countryCode, const QString& englishName, const Coordinate& at);
  // Each place the gazetteer knows takes its Chinese name.
  static void useChinese(std::vector<Place>& places);
};

}  // namespace mapcanvas
