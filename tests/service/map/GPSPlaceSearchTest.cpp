#include "core/Settings.h"
#include "map/GPSPlaceSearchEngine.h"
#include "map/MapGPSAssistStore.h"

#include "FakeService.h"
#include "MapServiceFixture.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QSignalSpy>

namespace {

using namespace std::chrono_literals;

GPSGlobalPlaceResult result(const QString& title, double lat, double lon, const QString& tag = "OSM") {
  return {title + QString::number(lat), title, {}, lat, lon, tag};
}

QStringList titles(const std::vector<GPSGlobalPlaceResult>& results) {
  QStringList out;
  for (const auto& r : results) out << r.title;
  return out;
}

// The merge: positions that are no place, near twins and same names go; a bias puts the near
// ones first and leaves the far ones in their order; eight at most.
TEST(GPSPlaceSearchMerge, DeduplicatesOrdersByBiasAndKeepsEight) {
  using E = GPSPlaceSearchEngine;
  EXPECT_EQ(titles(E::merged({result("A", 31.2304, 121.4737), result("B", 31.2310, 121.4740)}, std::nullopt)),
            QStringList{"A"})
      << "a second provider's place 70 m away is the same place";
  EXPECT_EQ(titles(E::merged({result("Bund", 31.24, 121.49), result("bund", 31.255, 121.49)}, std::nullopt)),
            QStringList{"Bund"})
      << "the same name 1.7 km away";
  EXPECT_EQ(titles(E::merged({result("Bund", 31.24, 121.49), result("Bund", 31.27, 121.49)}, std::nullopt)).size(), 2)
      << "the same name 3.3 km away is another place";
  EXPECT_TRUE(E::merged({result("Null", 0.00005, -0.00008), result("Bad", 91, 0)}, std::nullopt).empty());

  const std::vector<GPSGlobalPlaceResult> world{result("Paris", 48.8566, 2.3522), result("Far Beijing", 40.2, 116.9),
                                                result("Near Beijing", 39.91, 116.41), result("Tokyo", 35.68, 139.69)};
  EXPECT_EQ(titles(E::merged(world, MapCoordinate{39.9042, 116.4074})),
            (QStringList{"Near Beijing", "Far Beijing", "Paris", "Tokyo"}));
  EXPECT_EQ(titles(E::merged(world, std::nullopt)), (QStringList{"Paris", "Far Beijing", "Near Beijing", "Tokyo"}));

  std::vector<GPSGlobalPlaceResult> eleven;
  for (int i = 0; i < 11; ++i) eleven.push_back(result(QStringLiteral("P%1").arg(i), 10 + i, 10));
  EXPECT_EQ(E::merged(eleven, std::nullopt).size(), 8u);
}

TEST(GPSPlaceSearchMerge, ProviderAnswersAreReadLeniently) {
  const auto nominatim = GPSPlaceSearchEngine::fromNominatim(
      R"([{"lat":"31.2","lon":"121.4","name":"","display_name":"A, B,C , D,E"},{"lat":"x","lon":"1"},7])", "q");
  ASSERT_EQ(nominatim.size(), 1u);
  EXPECT_EQ(nominatim[0].title, "A");
  EXPECT_EQ(nominatim[0].subtitle, "B · C · D");
  EXPECT_EQ(nominatim[0].id, "nom-0-31.2-121.4");
  const auto photon = GPSPlaceSearchEngine::fromPhoton(
      R"({"features":[{"geometry":{"coordinates":[121.4,31.2]}},
                      {"geometry":{"coordinates":[2.35,48.85]},"properties":{"street":"Rue","country":"France"}}]})",
      "q");
  ASSERT_EQ(photon.size(), 1u) << "a feature without properties is skipped";
  EXPECT_EQ(photon[0].title, "Rue");
  EXPECT_EQ(photon[0].subtitle, "France");
  EXPECT_EQ(photon[0].id, "pho-1-48.85-2.35");
  EXPECT_TRUE(GPSPlaceSearchEngine::fromNominatim("{}", "q").empty());

  // The offline gazetteer reads like a geocoder's placemark: region and country by their Chinese
  // names, without what repeats the title; the Latin spelling stays out.
  const struct {
    const char* place;
    const char* subtitle;
  } towns[] = {
      {R"("label":"杭州","name":"Hangzhou","region":"浙江省","country":"中国")", "浙江省 · 中国"},
      {R"("label":"上海","name":"Shanghai","region":"上海","country":"中国")", "中国"},
      {R"("label":"Caieiras","name":"Caieiras","region":"","country":"巴西")", "巴西"},
      {R"("label":"Melekeok","name":"Melekeok","country_code":"PW")", ""},
  };
  for (const auto& town : towns) {
    const QByteArray body =
        QByteArray(R"({"results":[{)") + town.place + R"(,"latitude":30.25,"longitude":120.17}]})";
    const auto found = GPSPlaceSearchEngine::fromGazetteer(body, "q");
    ASSERT_EQ(found.size(), 1u) << town.place;
    EXPECT_EQ(found[0].subtitle, QString::fromUtf8(town.subtitle)) << town.place;
    EXPECT_EQ(found[0].sourceTag, "离线地名");
  }
}

// Outside services are asked only when configured, with the query sent whole ("&" and "+"
// stay in it); with none configured the offline gazetteer answers alone.
TEST(GPSPlaceSearchProviders, OutsideServicesOnlyWhenConfigured) {
  FakeService service, nominatim, photon;
  service.on("GET", "api/places/search",
             {200, R"({"results":[{"label":"上海","name":"Shanghai","country_code":"CN","latitude":31.22,"longitude":121.46}]})"});
  nominatim.on("GET", "search", {200, R"([{"lat":"48.85","lon":"2.35","name":"C&A + Co","display_name":"C&A + Co, Paris"}])"});
  photon.on("GET", "api/", {200, R"({"features":[{"geometry":{"coordinates":[139.69,35.68]},"properties":{"name":"Tokyo"}}]})"});
  Settings::shared().remove(GPSPlaceProviders::kNominatimKey);
  Settings::shared().remove(GPSPlaceProviders::kPhotonKey);

  auto found = await(GPSPlaceSearchEngine::search(GPSPlaceProviders::fromSettings(service.baseUrl()), "C&A + Co", std::nullopt));
  EXPECT_EQ(titles(found), QStringList{"上海"});
  EXPECT_EQ(found[0].sourceTag, "离线地名");
  EXPECT_EQ(nominatim.requests().size(), 0u);
  EXPECT_EQ(photon.requests().size(), 0u);

  Settings::shared().setValue(GPSPlaceProviders::kNominatimKey, nominatim.baseUrl().toString());
  Settings::shared().setValue(GPSPlaceProviders::kPhotonKey, photon.baseUrl().toString());
  found = await(GPSPlaceSearchEngine::search(GPSPlaceProviders::fromSettings(service.baseUrl()), "C&A + Co",
                                             MapCoordinate{48.0, 2.0}));
  Settings::shared().remove(GPSPlaceProviders::kNominatimKey);
  Settings::shared().remove(GPSPlaceProviders::kPhotonKey);
  EXPECT_EQ(titles(found), (QStringList{"C&A + Co", "Tokyo", "上海"}));
  ASSERT_EQ(nominatim.requests().size(), 1u);
  const FakeService::Request asked = nominatim.requests()[0];
  EXPECT_TRUE(asked.query.contains(std::pair<QString, QString>("q", "C&A + Co"))) << asked.rawTarget.toStdString();
  EXPECT_TRUE(asked.query.contains(std::pair<QString, QString>("bounded", "0")));
  EXPECT_TRUE(asked.headers.value("user-agent").startsWith("OrvaneAI/1.0"));
  EXPECT_FALSE(asked.headers.contains("x-orvane-token")) << "the service's token never leaves for an outside service";
  ASSERT_EQ(photon.requests().size(), 1u);
  EXPECT_TRUE(photon.requests()[0].query.contains(std::pair<QString, QString>("lat", "48")));

  // Switched off in the settings window, the addresses stay but nothing is asked of them.
  Settings::shared().setValue(GPSPlaceProviders::kNominatimKey, nominatim.baseUrl().toString());
  Settings::shared().setValue(OutsideSources::kPlaceSearchSwitch, false);
  found = await(GPSPlaceSearchEngine::search(GPSPlaceProviders::fromSettings(service.baseUrl()), "C&A + Co", std::nullopt));
  Settings::shared().remove(GPSPlaceProviders::kNominatimKey);
  Settings::shared().remove(OutsideSources::kPlaceSearchSwitch);
  EXPECT_EQ(titles(found), QStringList{"上海"});
  EXPECT_EQ(nominatim.requests().size(), 1u);
}

using GPSPlaceSearchStoreTest = MapServiceFixture;

// With nothing configured, "上海" is found offline, chosen, named and flown to.
TEST_F(GPSPlaceSearchStoreTest, SearchingOfflineFindsShanghaiAndChoosingItFliesThere) {
  Settings::shared().remove(GPSPlaceProviders::kNominatimKey);
  Settings::shared().remove(GPSPlaceProviders::kPhotonKey);
  MapGPSAssistStore store(service.baseUrl());
  store.setSearchQuery("  上海 ");
  await(store.performPlaceSearch(false));
  ASSERT_FALSE(store.searchResults().empty());
  const GPSGlobalPlaceResult first = store.searchResults().front();
  EXPECT_EQ(first.title, "上海");
  EXPECT_NEAR(first.latitude, 31.22, 0.1);
  EXPECT_TRUE(first.subtitle.endsWith("中国")) << first.subtitle.toStdString();
  EXPECT_FALSE(first.subtitle.contains(QRegularExpression("[A-Za-z]"))) << first.subtitle.toStdString();
  EXPECT_FALSE(store.isSearchingPlaces());

  QSignalSpy camera(&store, &MapGPSAssistStore::cameraRequested);
  store.chooseSearchResult(first);
  store.flyTo(first.coordinate(), 1100);
  EXPECT_EQ(store.pickedCoordinate(), first.coordinate());
  EXPECT_TRUE(store.pickedPlaceName().startsWith("上海"));
  EXPECT_TRUE(store.searchResults().empty());
  EXPECT_EQ(store.searchQuery(), "上海");
  ASSERT_EQ(camera.count(), 1);
  EXPECT_EQ(camera[0][1].toDouble(), 1100);

  // A map click names the new position after a pause; a later click wins.
  store.pickCoordinateOnMap({35.0116, 135.7681});
  store.pickCoordinateOnMap({39.9042, 116.4074});
  EXPECT_TRUE(runUntil([&] { return store.pickedPlaceName() == "北京"; })) << store.pickedPlaceName().toStdString();

  // Spaces only: no search, no results.
  store.setSearchQuery("   ");
  await(store.performPlaceSearch(true));
  EXPECT_TRUE(store.searchResults().empty());
}

}  // namespace
