/*
 * Finds Chinese names for map cities in the shared gazetteer and writes those found over the
 * places' own names.
 */
#include "PlaceNames.h"

#include "mapcanvas/WorldData.h"
#include "places/Gazetteer.h"

namespace mapcanvas {

QString PlaceNames::chinese(const QString& countryCode, const QString& englishName, const Coordinate& at) {
  using orvane::Gazetteer;
  const Gazetteer& gazetteer = Gazetteer::shared();
  const orvane::GazetteerPlace* town = gazetteer.town(countryCode.toStdString(), englishName.toStdString(), at.latitude,
                                                      at.longitude, kSameTownKm, kSamePlaceKm);
  // Without a matching town the result is empty, which useChinese() takes as "keep the name".
  if (!town) return {};
  switch (town->labelSource) {
    case orvane::GazetteerNameSource::own:
      return QString::fromStdString(town->label());
    case orvane::GazetteerNameSource::region:
      // Only where the map's place is its region's namesake.
      return Gazetteer::folded(town->region) == Gazetteer::folded(englishName.toStdString())
                 ? QString::fromStdString(town->label())
                 : QString();
    // A label from any other source counts as no name.
    default:
      return {};
  }
}

void PlaceNames::useChinese(std::vector<Place>& places) {
  for (Place& place : places) {
    const QString name = chinese(place.countryCode, place.name, place.coordinate);
    // Overwrites the name the lookup matches on, so the places must still carry their English
    // names when this runs.
    if (!name.isEmpty()) place.name = name;
  }
}

}  // namespace mapcanvas
