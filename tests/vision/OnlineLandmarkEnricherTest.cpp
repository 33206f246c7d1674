/*
 * Exercises the landmark lookup at two levels: its static helpers run on literal JSON and
 * coordinates, then fetchRegionalLandmarks runs against scripted loopback services and a fake
 * local search. A test scripts its replies before the call, awaits the coroutine, then checks both
 * the merged landmarks and the requests the fakes recorded. Those records pile up across fetches,
 * so a test that fetches twice clears the ones it reads by index.
 */
#include "vision/HttpLocalSearchProvider.h"
#include "vision/OnlineLandmarkEnricher.h"

#include "core/OutsideSources.h"
#include "core/ServiceHttp.h"

#include "EventLoop.h"
#include "FakeService.h"
#include "Utf8Text.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

using Enricher = OnlineLandmarkEnricher;
const MapCoordinate kKyoto{35.0116, 135.7681};

// Subtitle and kind are fixed, so entries in the merge tests differ only in name and position.
OnlineDiscoveredLandmark at(const QString& name, double lat, double lon, const QString& source = "Wikipedia") {
  return {name, {}, lat, lon, HandDrawnLandmarkKind::Torii, source};
}

// Wraps the entries as {"query":{"geosearch":[...]}} with coordinates as JSON numbers; the parser
// test below shows that a latitude sent as a string is refused.
QByteArray geosearch(std::initializer_list<std::tuple<const char*, double, double>> entries) {
  QJsonArray list;
  for (const auto& [title, lat, lon] : entries) list.append(QJsonObject{{"title", t(title)}, {"lat", lat}, {"lon", lon}});
  return QJsonDocument(QJsonObject{{"query", QJsonObject{{"geosearch", list}}}}).toJson();
}

// A local search that answers every query with fixed items and records what it was asked.
class FakeLocalSearch final : public LocalSearchProvider {
 public:
  std::vector<LocalSearchItem> items;
  // Mutable because search() is const yet has to record its calls.
  mutable QStringList queries;
  mutable std::vector<double> spans;

  // Ignores the centre and never suspends. Every call returns a copy of the same items, so a fetch
  // that asks twice gets duplicates which the merge has to remove.
  QCoro::Task<std::optional<std::vector<LocalSearchItem>>> search(QString query, MapCoordinate,
                                                                  double spanMeters) const override {
    queries << query;
    spans.push_back(spanMeters);
    co_return items;
  }
};

}  // namespace

TEST(OnlineLandmarkEnricherTest, RecordAndMerge) {
  EXPECT_EQ(at("Tower", 0.5, -0.25).id(), "Tower-500--250");
  // Thousandths of a degree are cut, not rounded: 34.99489 gives 34994, where rounding would give
  // 34995.
  EXPECT_EQ(at(t("清水寺"), 34.99489, 135.78504).id(), t("清水寺-34994-135785"));

  // 300 m apart is a repeat with a 5 km radius (0.35 km); 0.4 km apart only with 10 km (0.5 km).
  const double d300 = 0.3 / 111.195, d400 = 0.4 / 111.195;
  // One degree of latitude is about 111.195 km, so dividing kilometres by it gives a due-north
  // offset in degrees. The names differ, which leaves distance as the only ground for a repeat.
  EXPECT_EQ(Enricher::merge({at("A place", 35, 135), at("Other", 35 + d300, 135)}, 5000, 12).size(), 1u);
  EXPECT_EQ(Enricher::merge({at("A place", 35, 135), at("Other", 35 + d400, 135)}, 5000, 12).size(), 2u);
  EXPECT_EQ(Enricher::merge({at("A place", 35, 135), at("Other", 35 + d400, 135)}, 10000, 12).size(), 1u);
  // Names compare trimmed and without case, whatever the distance; the kept entry is untrimmed.
  const auto names = Enricher::merge({at("Bondi Beach", -33.89, 151.27), at("bondi beach ", 10, 10),
                                      at(t("塔"), 20, 20), at(" \n", 30, 30), at(" Opera House ", 40, 40)},
                                     5000, 12);
  // Of five entries, the second Bondi Beach goes as a repeat despite its distance, and the
  // one-character name and the blank one are dropped too.
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(names[1].name, " Opera House ");
  std::vector<OnlineDiscoveredLandmark> ten;
  // Places a whole degree apart with distinct names can't be repeats, so only the limit shortens
  // this list; it keeps the first entries in input order.
  for (int i = 0; i < 10; ++i) ten.push_back(at(QStringLiteral("Place %1").arg(i), i, i));
  const auto four = Enricher::merge(ten, 5000, 4);
  ASSERT_EQ(four.size(), 4u);
  EXPECT_EQ(four[3].name, "Place 3");
  EXPECT_TRUE(Enricher::merge(ten, 5000, 0).empty());

  struct Radius {
    double asked;
    int web;
    double local;
  };
  // The web radius is held to 1500–10000 m and the local one to 3000–35000 m: 800 rises to both
  // floors, 50000 falls to both ceilings and 5000 passes unchanged. NaN fails every ordered
  // comparison, so it needs a defined result, here the ceilings.
  for (const Radius& r : {Radius{800, 1500, 3000}, Radius{50000, 10000, 35000}, Radius{5000, 5000, 5000},
                          Radius{std::nan(""), 10000, 35000}}) {
    EXPECT_EQ(Enricher::webRadius(r.asked), r.web) << r.asked;
    EXPECT_EQ(Enricher::localSearchRadius(r.asked), r.local) << r.asked;
  }
}

TEST(OnlineLandmarkEnricherTest, RepliesAreReadByShape) {
  const auto wiki = Enricher::encyclopediaLandmarks(
      geosearch({{"List of temples in Kyoto", 35, 135}, {"Kiyomizu-dera", 34.99, 135.78}, {"京都市行政区", 35, 135.7}}),
      MapRegionTheme::JapanWashi);
  // The "List of" title and the administrative district are filtered out, leaving the temple.
  ASSERT_EQ(wiki.size(), 1u);
  EXPECT_EQ(wiki[0].subtitle, t("Wiki 实景地标"));
  EXPECT_EQ(wiki[0].source, "Wikipedia");
  // The 1 is the temple's index in the reply, not its index 0 in the filtered result.
  EXPECT_EQ(wiki[0].kind, HandDrawnLandmarkKinds::infer("Kiyomizu-dera", MapRegionTheme::JapanWashi, 1, {}));
  // JSON of the wrong shape, an object where the list belongs or an array at the top, gives an
  // empty result instead of an error.
  EXPECT_TRUE(Enricher::encyclopediaLandmarks(R"({"query":{"geosearch":{}}})", MapRegionTheme::JapanWashi).empty());
  EXPECT_TRUE(Enricher::encyclopediaLandmarks(R"([1,2])", MapRegionTheme::JapanWashi).empty());
  EXPECT_EQ(Enricher::encyclopediaLandmarks(R"({"query":{"geosearch":[{"title":"X Y","lat":"35","lon":1},{"title":"Ok","lat":1,"lon":2}]}})",
                                            MapRegionTheme::JapanWashi).size(), 1u);

  const QByteArray elements = R"({"elements":[
      {"lat":35.6586,"lon":139.7454,"tags":{"name":"Tokyo Tower"}},
      {"lat":47.37,"lon":8.55,"tags":{"tourism":"museum","name":"Kunsthaus"}},
      {"lat":1,"lon":1,"tags":{"name:zh":"","name":"Hidden"}},
      {"lat":2,"lon":2,"tags":{"name:zh":"金阁寺","name":"Kinkaku-ji"}},
      {"lat":3,"tags":{"name":"No longitude"}}]})";
  const auto osm = Enricher::mapFeatureLandmarks(elements, MapRegionTheme::EditorialGlobal);
  // "Hidden" is dropped because its name:zh tag is present but empty, which does not fall back to
  // name; the last element lacks a longitude.
  ASSERT_EQ(osm.size(), 3u);
  EXPECT_EQ(osm[0].kind, HandDrawnLandmarkKinds::infer("Tokyo Tower", MapRegionTheme::EditorialGlobal, 0, {}));
  // The tourism value is put before the name for the inference, so "museum" can decide the kind
  // even when the name alone says nothing.
  EXPECT_EQ(osm[1].kind, HandDrawnLandmarkKinds::infer("museum Kunsthaus", MapRegionTheme::EditorialGlobal, 1, {}));
  EXPECT_EQ(osm[2].name, t("金阁寺"));
  EXPECT_EQ(osm[2].subtitle, t("OSM 地标"));
}

TEST(OnlineLandmarkEnricherTest, FourSourcesOnLoopbackInMergeOrder) {
  FakeService zh, en, osm;
  zh.on("GET", "w/api.php", {200, geosearch({{"清水寺", 34.9949, 135.7850}, {"List of shrines", 35.1, 135.7}})});
  en.on("GET", "w/api.php", {200, geosearch({{"Kiyomizu-dera", 34.9950, 135.7851}, {"Nijo Castle", 35.0142, 135.7481}})});
  osm.on("POST", "api/interpreter",
         {200, R"({"elements":[{"lat":35.0394,"lon":135.7292,"tags":{"name:zh":"金阁寺","name":"Kinkaku-ji"}}]})"});
  FakeLocalSearch local;
  // The item without a name must not reach the result. The first item has no locality and the
  // third has one, to cover both subtitle cases checked below.
  local.items = {{QStringLiteral("Fushimi Inari"), std::nullopt, {34.9671, 135.7727}},
                 {QString(), std::nullopt, {35.2, 135.2}},
                 {QStringLiteral("Kyoto Tower"), QStringLiteral("Kyoto"), {34.9875, 135.7594}}};
  OnlineLandmarkSources sources;
  sources.encyclopediaZh = zh.baseUrl();
  sources.encyclopediaEn = en.baseUrl();
  sources.mapFeatures = osm.baseUrl();

  const auto found = await(Enricher::fetchRegionalLandmarks(kKyoto, 5000, MapRegionTheme::JapanWashi, 12, sources, &local));
  QStringList order;
  // Joining name and source lets one comparison check order, survivors and origin together.
  for (const auto& l : found) order << l.name + "/" + l.source;
  // Chinese encyclopedia, local search (twice, one query after the other), map features, English
  // encyclopedia; the English name of 清水寺 lies within 0.35 km of it and goes.
  EXPECT_EQ(order, (QStringList{t("清水寺/Wikipedia"), "Fushimi Inari/Nominatim", "Kyoto Tower/Nominatim",
                                t("金阁寺/OpenStreetMap"), "Nijo Castle/Wikipedia"}))
      << order.join(", ").toStdString();
  // Without a locality the subtitle is a fixed text; otherwise it is the locality.
  EXPECT_EQ(found[1].subtitle, t("热门地标"));
  EXPECT_EQ(found[2].subtitle, "Kyoto");
  EXPECT_EQ(local.queries, (QStringList{t("神社 寺"), t("展望台 城")}));
  // The span is a full width, twice the 5000 m radius, and is the same for both queries.
  EXPECT_EQ(local.spans, (std::vector<double>{10000, 10000}));

  // The requests as sent.
  const auto get = zh.requests("GET", "w/api.php").at(0);
  // Compared undecoded, so parameter order and the %7C between latitude and longitude count as
  // well. The gslimit of 12 equals the limit passed to the fetch.
  EXPECT_EQ(get.rawTarget, "/w/api.php?action=query&list=geosearch&gscoord=35.0116%7C135.7681&gsradius=5000&gslimit=12&format=json");
  EXPECT_EQ(get.headers.value("user-agent"), "OrvaneAI/1.0 (Linux Photo Atlas)");
  // The service's own token header must not go out to an outside source. The lookup is lowercased
  // to match the recorded header names.
  EXPECT_FALSE(get.headers.contains(QString::fromLatin1(ServiceHttp::kTokenHeader).toLower()));
  const auto post = osm.requests("POST", "api/interpreter").at(0);
  EXPECT_TRUE(post.body.startsWith("data=%5Bout:json%5D%5Btimeout:4%5D;%0A(%0A%20%20node%5B%22tourism%22~%22attraction%7Cmuseum"))
      << post.body.toStdString();
  EXPECT_TRUE(post.body.contains("(around:5000,35.0116,135.7681);"));
  EXPECT_EQ(post.headers.value("content-type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(post.headers.value("user-agent"), "OrvaneAI/1.0");

  // Radii: 50 km asks the encyclopedias for 10 km, the map features for 8 km, the local search 70 km across.
  local.spans.clear();
  // Cleared so that at(0) below reads the second fetch and not the first.
  zh.clearRequests();
  osm.clearRequests();
  const auto four = await(Enricher::fetchRegionalLandmarks(kKyoto, 50000, MapRegionTheme::JapanWashi, 4, sources, &local));
  EXPECT_EQ(four.size(), 4u);
  EXPECT_TRUE(zh.requests().at(0).rawTarget.contains("gsradius=10000&"));
  EXPECT_TRUE(osm.requests().at(0).body.contains("(around:8000,"));
  EXPECT_EQ(local.spans.at(0), 70000);
}

TEST(OnlineLandmarkEnricherTest, FailuresAndNothingConfigured) {
  FakeService broken, slow, huge;
  // The body would parse, but the 500 status already makes this source yield nothing.
  broken.on("GET", "w/api.php", {500, R"({"query":{"geosearch":[]}})"});
  // Answers only long after any wait: a place from it would mean the silence was not given up.
  slow.on("GET", "w/api.php", {200, geosearch({{"Late", 1, 1}}), std::chrono::minutes(2)});
  // Leading whitespace is legal JSON, so the body is well formed and only its size of over 3 MiB
  // is unusual.
  huge.on("POST", "api/interpreter", {200, QByteArray(3 * 1024 * 1024, ' ') + R"({"elements":[]})"});
  OnlineLandmarkSources sources;
  sources.encyclopediaZh = broken.baseUrl();
  sources.encyclopediaEn = slow.baseUrl();
  sources.mapFeatures = huge.baseUrl();
  FakeLocalSearch local;
  local.items = {{QStringLiteral("Only local"), std::nullopt, {35, 135}}};
  QElapsedTimer timer;
  timer.start();
  const auto found = await(Enricher::fetchRegionalLandmarks(kKyoto, 5000, MapRegionTheme::JapanWashi, 12, sources, &local));
  // The silent source is waited for (4.5 s without a byte) and then given up; the others fail on their own.
  EXPECT_GE(timer.elapsed(), 4000);
  // Both local queries return the item, and the merge keeps one. It lies about 70 km from the
  // centre, so a result outside the asked radius is still kept.
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].name, "Only local");

  OutsideRequest request;
  request.url = QUrl(huge.baseUrl().toString() + "/api/interpreter");
  request.verb = "POST";
  request.maxBodyBytes = 1024 * 1024;
  const HttpReply capped = await(ServiceHttp::outside(request));
  // The status is 200, but a body over the 1 MiB cap still makes the reply not ok.
  EXPECT_TRUE(capped.tooLarge);
  EXPECT_FALSE(capped.isOk());

  // Nothing switched on: an empty answer, ready without waiting on anything.
  auto fromSettings = Enricher::fetchRegionalLandmarks(kKyoto, 5000, MapRegionTheme::JapanWashi, 12);
  auto noSources = Enricher::fetchRegionalLandmarks(kKyoto, 5000, MapRegionTheme::JapanWashi, 12, {}, nullptr);
  // Checked before await(), which would hide any waiting.
  EXPECT_TRUE(fromSettings.isReady());
  EXPECT_TRUE(noSources.isReady());
  EXPECT_TRUE(await(std::move(fromSettings)).empty());
  EXPECT_TRUE(await(std::move(noSources)).empty());
  EXPECT_TRUE(OnlineLandmarkSources::fromSettings().isEmpty());
  EXPECT_FALSE(OutsideSources::usableBase("file:///etc/passwd"));
  EXPECT_FALSE(OutsideSources::usableBase("ftp://example.org"));
  // Surrounding spaces are trimmed before the address is parsed.
  EXPECT_EQ(OutsideSources::usableBase(" https://zh.wikipedia.org ")->host(), "zh.wikipedia.org");
}

TEST(OnlineLandmarkEnricherTest, HttpLocalSearchAsksWordByWord) {
  FakeService geocoder;
  geocoder.on("GET", "search", {200, R"([{"name":"Heian Shrine","lat":"35.0160","lon":"135.7824","address":{"city":"Kyoto"}},
                                         {"name":"","display_name":"Yasaka, Higashiyama, Kyoto","lat":"35.0036","lon":"135.7785"},
                                         {"name":"Bad","lat":"x","lon":"1"}])"});
  const HttpLocalSearchProvider provider(geocoder.baseUrl());
  const auto items = await(provider.search(t("神社 寺+"), kKyoto, 6000));
  ASSERT_TRUE(items.has_value());
  // The "Bad" entry has an unreadable latitude and is skipped, so each word adds two of its three
  // entries. Here coordinates arrive as strings and are accepted.
  ASSERT_EQ(items->size(), 4u);  // two words, two results each
  EXPECT_EQ((*items)[0].locality, "Kyoto");
  // An empty name falls back to the part of display_name before the first comma.
  EXPECT_EQ((*items)[1].name, "Yasaka");
  const auto requests = geocoder.requests("GET", "search");
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].query.value(0).second, t("神社"));
  // The plus sign must survive the round trip, since a bare + in a query can be read as a space.
  EXPECT_EQ(requests[1].query.value(0).second, t("寺+"));
  EXPECT_TRUE(requests[0].rawTarget.contains("&bounded=1&limit=4"));
  geocoder.on("GET", "search", {503, "busy"});
  // A failed request gives nullopt, which callers can tell from a search that found nothing.
  EXPECT_FALSE(await(provider.search("park", kKyoto, 6000)).has_value());
}
