// Prints what the memory-map studio would draw for a file of located photos: title, subtitle,
// badge, theme and its basis, pins and the region to snapshot, as JSON. Names of days and
// stops come from the offline gazetteer in this process, as the studio's pipeline would find.

#include "mapstudio/CityMapBlueprintBuilder.h"

#include "map/MapDayBuilder.h"
#include "map/MapPhotosPayload.h"
#include "map/MapPlaceClient.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

namespace {

// Empty when the gazetteer finds no place for the point, and also when the place found has no
// label.
std::optional<QString> placeName(const MapCoordinate& c) {
  const auto placemark = MapPlaceClient::geocodeNow(c.latitude, c.longitude);
  return placemark ? MapPlaceClient::label(*placemark) : std::nullopt;
}

// Latitude comes first, the reverse of GeoJSON's order.
QJsonArray coordinate(const MapCoordinate& c) { return {c.latitude, c.longitude}; }

}  // namespace

// Reads the photos, groups them into days, names days and stops, has the builder make the
// blueprint and prints it. Exits with 2 for wrong usage and with 1 when the file cannot be read or
// decoded or lacks the wanted day.
int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCommandLineParser parser;
  parser.addPositionalArgument("photos", "a located-photo reply: {\"photos\": [...]}");
  parser.addOption({"selected", "the day to draw (yyyy-MM-dd); the newest when left out", "day"});
  parser.addOption({"all", "every day within 260 km of it"});
  parser.addOption({"hint", "a city name the pipeline found", "name"});
  parser.addOption({"cc", "a country code the pipeline found", "code"});
  parser.addHelpOption();
  parser.process(app);
  // showHelp ends the process, so front() below has an element to return.
  if (parser.positionalArguments().size() != 1) parser.showHelp(2);

  QFile file(parser.positionalArguments().front());
  if (!file.open(QIODevice::ReadOnly)) {
    QTextStream(stderr) << "cannot read " << file.fileName() << "\n";
    return 1;
  }
  QString error;
  const auto payload = json::decode<MapPhotosPayload>(file.readAll(), json::Keys::Wire, &error);
  if (!payload) {
    QTextStream(stderr) << file.fileName() << ": " << error << "\n";
    return 1;
  }
  CityMapBlueprintBuilder::Input in;
  in.days = MapDayBuilder::days(payload->photos);
  if (parser.isSet("selected")) {
    const QString wanted = parser.value("selected");
    // The day's id must equal the option's text exactly. A day that is not found is an error, not
    // a reason to fall back to another one.
    const auto found = std::find_if(in.days.begin(), in.days.end(), [&](const MapDay& d) { return d.id == wanted; });
    if (found == in.days.end()) {
      QTextStream(stderr) << "no day " << wanted << " in the file\n";
      return 1;
    }
    in.selectedDay = *found;
  }
  // "--selected" alone gives false, "--selected" with "--all" gives true, and neither option also
  // gives true, because no day was picked.
  in.useAllTrips = parser.isSet("all") || !in.selectedDay;
  in.regionCityHint = parser.value("hint");
  // Set only when the option is given, so that the field otherwise keeps its default and does not
  // become an empty code.
  if (parser.isSet("cc")) in.regionISOCountryCode = parser.value("cc");
  // Names are looked up for all days, not just the selected one, since the blueprint may span
  // several. A place without a name gets no entry, so a missing key means that nothing was found.
  for (const MapDay& d : in.days) {
    if (const auto name = placeName(d.center)) in.dayPlaceNames.insert(d.id, *name);
    for (const MapDayStop& stop : d.stops) {
      if (const auto name = placeName(stop.center)) in.resolvedStopNames.insert(stop.id, *name);
    }
  }

  const CityMapBlueprint b = CityMapBlueprintBuilder::build(in);
  QJsonArray pins;
  for (const CityMapStopPin& pin : b.stops) {
    QJsonObject o{{"id", pin.id},
                  {"label", pin.label},
                  {"dateOrTime", pin.dateOrTime},
                  {"coordinate", coordinate(pin.coordinate)},
                  {"landmark", HandDrawnLandmarkKinds::rawValue(pin.landmark)},
                  {"photoCount", pin.photoCount}};
    // Without a path the key is left out altogether; it is not written as null.
    if (pin.photoPath) o.insert("photoPath", *pin.photoPath);
    pins.append(o);
  }
  QJsonArray route;
  for (const MapCoordinate& c : b.routeCoords) route.append(coordinate(c));
  // The distance is rounded to whole metres: 12.34567 km becomes 12346 / 1000 = 12.346.
  // "routePoints" is the number of route coordinates, not the coordinates themselves.
  const QJsonObject out{
      {"title", b.title},
      {"subtitle", b.subtitle},
      {"coordBadge", b.coordBadge},
      {"theme", MapRegionThemes::rawValue(b.regionTheme)},
      {"style", QJsonObject{{"displayName", b.resolvedStyle.displayName},
                            {"regionBadge", b.resolvedStyle.regionBadge},
                            {"basis", b.resolvedStyle.basisDescription},
                            {"isDefaultFallback", b.resolvedStyle.isDefaultFallback}}},
      {"dayCount", b.dayCount},
      {"totalPhotos", b.totalPhotos},
      {"distanceKm", std::round(b.distanceKm * 1000) / 1000},
      {"pins", pins},
      {"routePoints", route.size()},
      {"snapshotRegion", QJsonObject{{"center", coordinate(b.snapshotRegion.center)},
                                     {"latitudeDelta", b.snapshotRegion.latitudeDelta},
                                     {"longitudeDelta", b.snapshotRegion.longitudeDelta}}}};
  QTextStream(stdout) << QJsonDocument(out).toJson(QJsonDocument::Indented);
  return 0;
}
