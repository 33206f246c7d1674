#include "mapstudio/CityMapBlueprintBuilder.h"

#include "core/Settings.h"
#include "map/MapDateParser.h"

#include "Utf8Text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <numbers>

namespace {

using Builder = CityMapBlueprintBuilder::Input;

const bool kFixedZone = [] {
  setenv("TZ", "Asia/Tokyo", 1);
  tzset();
  return true;
}();

constexpr double kKmPerDegree = 12742.0 * std::numbers::pi / 360.0;
constexpr double kKyotoLat = 35.0116;
constexpr double kKyotoLon = 135.7681;

MapCoordinate north(double km) { return {kKyotoLat + km / kKmPerDegree, kKyotoLon}; }

MapPhotoPoint photo(const QString& path, const MapCoordinate& c) {
  MapPhotoPoint p;
  p.filePath = path;
  p.fileName = path.section('/', -1);
  p.latitude = c.latitude;
  p.longitude = c.longitude;
  return p;
}

// A day on the date of its key, its stops at the given distances (km north of Kyoto), one
// photo each, starting at 09:00 an hour apart.
MapDay day(const QString& id, double kmNorth, std::vector<double> stopsKm = {}, int extraPhotos = 0) {
  MapDay d;
  d.id = id;
  d.date = MapDateParser::startOfLocalDay(QDate::fromString(id, QStringLiteral("yyyy-MM-dd")));
  d.center = north(kmNorth);
  for (size_t i = 0; i < stopsKm.size(); ++i) {
    MapDayStop stop;
    stop.id = id + QStringLiteral("-stop-") + QString::number(i);
    stop.center = north(stopsKm[i]);
    stop.photos.push_back(photo(QStringLiteral("/p/%1-%2.jpg").arg(id).arg(i), stop.center));
    stop.bestPhoto = stop.photos.front();
    stop.startDate = d.date->addSecs(9 * 3600 + static_cast<qint64>(i) * 3600);
    d.photos.push_back(stop.photos.front());
    d.stops.push_back(stop);
  }
  for (int i = 0; i < extraPhotos; ++i) d.photos.push_back(photo(QStringLiteral("/p/%1-x%2.jpg").arg(id).arg(i), north(kmNorth)));
  if (!d.photos.empty()) d.bestPhoto = d.photos.front();
  return d;
}

CityMapBlueprint blueprintOf(Builder in) { return CityMapBlueprintBuilder::build(in, Settings::shared()); }

QStringList labels(const CityMapBlueprint& b) {
  QStringList list;
  for (const auto& p : b.stops) list << p.label;
  return list;
}

TEST(CityMapBlueprintTest, OneDay) {
  const MapDay kyoto = day("2024-05-12", 0, {0, 1, 2, 3, 4, 5, 6, 7});
  Builder in{{kyoto}, kyoto, false};
  in.dayPlaceNames.insert(kyoto.id, QStringLiteral("Kyoto"));
  const CityMapBlueprint b = blueprintOf(in);
  EXPECT_EQ(b.dayCount, 1);
  EXPECT_EQ(labels(b), (QStringList{"Kyoto", "Kyoto #2", "Kyoto #3", "Kyoto #4", "Kyoto #5", "Kyoto #6"}));
  EXPECT_EQ(b.stops[1].dateOrTime, QStringLiteral("10:00"));
  EXPECT_EQ(b.stops[1].id, kyoto.id + "-stop-1");
  EXPECT_EQ(b.stops[1].photoPath, QStringLiteral("/p/2024-05-12-1.jpg"));
  EXPECT_EQ(b.regionTheme, MapRegionTheme::JapanWashi);
  EXPECT_EQ(b.resolvedStyle.basisDescription, t("按地名自动匹配日本和纸水彩"));
  EXPECT_EQ(b.routeCoords.size(), 8u);  // the day's photos, not the pins
  EXPECT_NEAR(b.distanceKm, 5, 0.01);
  EXPECT_EQ(b.subtitle, t("1 天行程 · 8 张快门 · 约 5.0 km"));
  EXPECT_EQ(b.title, t("Kyoto · Kyoto #2 · Kyoto #3"));  // numbered stops are names too, the first three

  // Unnamed: "行程点 n", and the title falls back to the date.
  const CityMapBlueprint unnamed = blueprintOf({{kyoto}, kyoto, false});
  EXPECT_EQ(labels(unnamed).mid(0, 2), (QStringList{t("行程点 1"), t("行程点 2")}));
  EXPECT_EQ(unnamed.title, t("2024.05.12 手绘旅图"));

  // Stops 0.2 km apart: the second gets no pin; named stops keep their names.
  const MapDay close = day("2024-05-13", 0, {0, 0.2, 0.5});
  Builder named{{close}, close, false};
  named.resolvedStopNames.insert(close.id + "-stop-0", QStringLiteral("大阪 · 难波 城市与建筑"));
  named.resolvedStopNames.insert(close.id + "-stop-2", QStringLiteral("St. Kilda"));
  const CityMapBlueprint closeMap = blueprintOf(named);
  EXPECT_EQ(labels(closeMap), (QStringList{t("大阪 · 难波"), QStringLiteral("St. Kilda")}));
  EXPECT_EQ(closeMap.title, t("难波 · St. Kilda"));  // a real name with "." stays in the title

  // No stops but photos: one pin at the first photo.
  const MapDay loose = day("2024-05-14", 3, {}, 3);
  const CityMapBlueprint looseMap = blueprintOf({{loose}, loose, false});
  ASSERT_EQ(looseMap.stops.size(), 1u);
  EXPECT_EQ(looseMap.stops[0].id, loose.id);
  EXPECT_EQ(looseMap.stops[0].label, QStringLiteral("05.14"));
  EXPECT_EQ(looseMap.stops[0].photoCount, 3);
}

TEST(CityMapBlueprintTest, SeveralDays) {
  // Newest first, as the map holds them: the scope is the near ones, oldest first.
  const MapDay far = day("2024-05-20", 260.1);
  const MapDay edge = day("2024-05-19", 259.99);
  const MapDay third = day("2024-05-12", 1.0);   // 0.5 km from the second pin
  const MapDay second = day("2024-05-11", 0.5);  // 0.5 km from the first pin: still a pin
  const MapDay first = day("2024-05-10", 0);
  Builder in{{far, edge, third, second, first}, first, true};
  in.dayPlaceNames.insert(first.id, QStringLiteral("大阪 · 难波"));
  in.dayPlaceNames.insert(third.id, QStringLiteral("京都"));
  const CityMapBlueprint b = blueprintOf(in);
  EXPECT_EQ(b.dayCount, 4);
  QStringList ids;
  for (const auto& p : b.stops) ids << p.id;
  EXPECT_EQ(ids, (QStringList{"2024-05-10", "2024-05-11", "2024-05-19"}));
  EXPECT_EQ(b.routeCoords.size(), 4u);  // the skipped day still bends the route
  EXPECT_EQ(b.stops[1].label, QStringLiteral("05.11"));
  EXPECT_EQ(b.stops[0].dateOrTime, QStringLiteral("05.10"));
  EXPECT_EQ(b.title, t("难波"));  // the date and the skipped day give no token

  // Fifteen near days: the first twelve of the list, seven pins at most.
  std::vector<MapDay> many;
  for (int i = 15; i >= 1; --i) many.push_back(day(QString("2024-06-%1").arg(i, 2, 10, QChar('0')), i * 2.0));
  const CityMapBlueprint trip = blueprintOf({many, std::nullopt, true});
  EXPECT_EQ(trip.dayCount, 12);
  EXPECT_EQ(trip.stops.size(), 7u);
  EXPECT_EQ(trip.stops.front().id, QStringLiteral("2024-06-04"));
  EXPECT_EQ(trip.totalPhotos, 0);
}

TEST(CityMapBlueprintTest, TitlesRegionsAndBadges) {
  EXPECT_EQ(blueprintOf({}).title, t("城市手绘地图"));
  const CityMapBlueprint empty = blueprintOf({});
  EXPECT_EQ(empty.coordBadge, t("34.69°N · 135.50°E"));
  EXPECT_EQ(empty.snapshotRegion, (MapCoordinateRegion{{34.69, 135.5}, 0.12, 0.12}));
  EXPECT_EQ(empty.subtitle, t("0 天行程 · 0 张快门 · 约 0 m"));

  // A hint that cleans to nothing leaves no empty title behind; a good hint names the map.
  MapDay undated = day("2024-05-12", 0, {});
  Builder noise{{undated}, undated, false};
  noise.regionCityHint = t("城市与建筑");
  EXPECT_EQ(blueprintOf(noise).title, t("2024.05.12 手绘旅图"));
  noise.dayPlaceNames.insert(undated.id, t(" 京都 风光与自然"));
  EXPECT_EQ(blueprintOf(noise).title, t("京都"));

  // South and west, spans clamped.
  MapDay sydney = day("2024-05-12", 0, {0, 30});
  for (auto& s : sydney.stops) s.center.latitude -= 2 * kKyotoLat, s.center.longitude = -s.center.longitude;
  const CityMapBlueprint south = blueprintOf({{sydney}, sydney, false});
  EXPECT_EQ(south.coordBadge, t("34.88°S · 135.77°W"));
  EXPECT_NEAR(south.snapshotRegion.latitudeDelta, 30 / kKmPerDegree * 2.05, 1e-9);
  EXPECT_EQ(south.snapshotRegion.longitudeDelta, 0.04);

  // Pins without a valid position: the default region.
  MapDay nowhere = day("2024-05-12", 0, {0});
  nowhere.stops[0].center = {std::nan(""), 200};
  EXPECT_EQ(blueprintOf({{nowhere}, nowhere, false}).coordBadge, t("34.69°N · 135.50°E"));

  // The country code decides the theme over everything else.
  Builder coded{{sydney}, sydney, false};
  coded.regionISOCountryCode = QStringLiteral("fr");
  EXPECT_EQ(blueprintOf(coded).regionTheme, MapRegionTheme::EuropePastel);
}

TEST(CityMapBlueprintTest, TextRules) {
  const struct {
    const char* in;
    const char* out;
  } names[] = {{"  清水寺 城市与建筑", "清水寺"},
               {"· 祇園、", "祇園"},
               {"一二三四五六七八九十一二三四五六七八九十", "一二三四五六七八九十一二三…"},
               {"一二三四五六七八九十一二三四", "一二三四五六七八九十一二三四"},
               {"城市与建筑", ""}};
  for (const auto& n : names) EXPECT_EQ(CityMapBlueprintBuilder::cleanPlaceName(t(n.in)), t(n.out)) << n.in;
  EXPECT_EQ(CityMapBlueprintBuilder::compactCityToken(t("京都 · 祇園")), t("祇園"));
  EXPECT_EQ(CityMapBlueprintBuilder::compactCityToken(t("·")), t("·"));
  const struct {
    double km;
    const char* text;
  } distances[] = {{0.3456, "346 m"}, {12.34, "12.3 km"}, {999.96, "1000.0 km"}, {1234.4, "1234 km"}, {0, "0 m"}};
  for (const auto& d : distances) EXPECT_EQ(CityMapBlueprintBuilder::distanceText(d.km), t(d.text)) << d.km;

  std::vector<MapDay> days{day("2024-05-12", 0), day("2024-05-10", 0), day("2024-05-11", 0)};
  CityMapBlueprintBuilder::sortByDayKey(days);
  EXPECT_EQ(days.front().id, QStringLiteral("2024-05-10"));
}

TEST(CityMapBlueprintTest, LandmarksAvoidRepeats) {
  const MapDay d = day("2024-05-12", 0, {0, 1, 2});
  Builder in{{d}, d, false};
  in.regionISOCountryCode = QStringLiteral("JP");
  const CityMapBlueprint b = blueprintOf(in);
  // Unnamed stops rotate through the theme's list without repeating.
  EXPECT_EQ(b.stops[0].landmark, HandDrawnLandmarkKind::CastleKeep);
  EXPECT_EQ(b.stops[1].landmark, HandDrawnLandmarkKind::Torii);
  EXPECT_EQ(b.stops[2].landmark, HandDrawnLandmarkKind::EiffelLattice);
  in.resolvedStopNames.insert(d.id + "-stop-1", t("伏见稻荷大社"));
  EXPECT_EQ(blueprintOf(in).stops[1].landmark, HandDrawnLandmarkKind::Torii);
}

}  // namespace
