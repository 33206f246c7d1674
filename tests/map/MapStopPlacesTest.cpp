/*
 * Checks how a day's stops get place names and scene tags, then the two clients behind those
 * lookups. The resolver tests build synthetic days with stopsAt and pass in coroutine lambdas that
 * record each call, so the expected values pin which stops are asked about, in what order and how
 * many at once. The client tests run against a fake HTTP service whose replies are swapped during
 * a test. await runs each coroutine to its result, so the recorded calls can be read right after
 * it.
 */
#include "map/LocalSceneTagger.h"
#include "map/MapAICache.h"
#include "map/MapPlaceClient.h"
#include "map/MapStopResolver.h"

#include "EventLoop.h"
#include "FakeService.h"
#include "MapCurationTestDays.h"

#include <QFile>
#include <QTemporaryDir>
#include <qcoro/qcorotimer.h>

#include <gtest/gtest.h>

#include <memory>

namespace {

using curationtest::day;
using curationtest::S;
using curationtest::withStops;

// A day of n stops, each with one photo, the given distances (km north) and dwell minutes.
MapDay stopsAt(const std::vector<double>& km, const std::vector<double>& dwell = {}, const std::vector<int>& photos = {}) {
  // Photos of all stops go into one flat list, and mine holds a stop's indices into it. That is
  // why next runs on across stops: with photos {2, 1} the first stop owns 0 and 1, the second owns
  // 2.
  std::vector<maptest::P> list;
  std::vector<S> stops;
  size_t next = 0;
  for (size_t i = 0; i < km.size(); ++i) {
    const int n = i < photos.size() ? photos[i] : 1;
    std::vector<size_t> mine;
    for (int k = 0; k < n; ++k) {
      list.push_back({QString("s%1-%2").arg(i).arg(k), km[i], i * 3600.0 + k});
      mine.push_back(next++);
    }
    // Stop i begins at minute i * 60, the same moment as its first photo at i * 3600 seconds. A
    // stop without a dwell entry lasts one minute, so stop 1 runs from 60 to 61.
    stops.push_back({mine, i * 60.0, i * 60.0 + (i < dwell.size() ? dwell[i] : 1), QStringLiteral("风光"), km[i]});
  }
  return withStops(day(list), stops);
}

// Labels are numbered by call, so "P2" marks the second lookup and not the second stop. The
// returned lambda holds this, so the object must outlive the resolving.
struct Lookups {
  std::vector<double> kmAsked;  // north of Shanghai, of every lookup
  MapStopResolver::PlaceLookup lookup() {
    return [this](double latitude, double) -> QCoro::Task<std::optional<QString>> {
      // Undoes the conversion used to place the points; rounding to a metre removes floating-point
      // noise, so the tests can compare with exact literals.
      const double km = (latitude - maptest::kShanghaiLat) * maptest::kKmPerDegree;
      kmAsked.push_back(std::round(km * 1000) / 1000);
      co_return QString("P%1").arg(kmAsked.size());
    };
  }
};

TEST(MapStopPlacesTest, FirstFourteenAndTheLast) {
  std::vector<double> km;
  for (int i = 0; i < 20; ++i) km.push_back(i);
  Lookups lookups;
  const auto places = await(MapStopResolver::resolveStopPlaces(stopsAt(km), {}, lookups.lookup(), {}, std::chrono::milliseconds(0)));
  ASSERT_EQ(places.size(), 20u);
  // Stops 1 km apart are too far to share names, so each name needs its own lookup. Fifteen are
  // made, and the last one, P15, goes to stop 19, while stops 14 to 18 stay without a name.
  EXPECT_EQ(lookups.kmAsked, (std::vector<double>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 19}));
  for (size_t i = 14; i < 19; ++i) EXPECT_FALSE(places[i]) << i;
  EXPECT_EQ(places[19], t("P15"));
  EXPECT_TRUE(await(MapStopResolver::resolveStopPlaces(day({}), {}, lookups.lookup())).empty());
}

TEST(MapStopPlacesTest, CacheAndNearbyReuse) {
  // 100 m from a named stop reuses its name; 150 m is looked up; a cached stop names its
  // neighbours too.
  const MapDay d = stopsAt({0, 0.1, 0.15, 5, 5.05});
  QMap<QString, QString> cache;
  cache.insert(MapAICache::placeKey(d.stops[3].center.latitude, d.stops[3].center.longitude), t("缓存"));
  Lookups lookups;
  const auto places = await(MapStopResolver::resolveStopPlaces(d, cache, lookups.lookup(), {}, std::chrono::milliseconds(0)));
  // Stop 2 lies only 50 m from stop 1 but is still looked up: stop 1 borrowed its name from stop
  // 0, which is 150 m away, and a borrowed name is not passed on.
  EXPECT_EQ(lookups.kmAsked, (std::vector<double>{0, 0.15}));
  EXPECT_EQ(places, (std::vector<std::optional<QString>>{t("P1"), t("P1"), t("P2"), t("缓存"), t("缓存")}));

  // A lookup that finds nothing is not remembered; the pause follows each lookup.
  const MapStopResolver::PlaceLookup nothing = [](double, double) -> QCoro::Task<std::optional<QString>> {
    co_return std::nullopt;
  };
  const auto started = std::chrono::steady_clock::now();
  // The stops are 50 m apart, so if an empty answer were reused for the neighbour, there would be
  // one lookup and one pause, too short for the time checked below.
  const auto none = await(MapStopResolver::resolveStopPlaces(stopsAt({0, 0.05}), {}, nothing));
  EXPECT_EQ(none, (std::vector<std::optional<QString>>{std::nullopt, std::nullopt}));
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(120));  // two pauses of 65 ms (a coarse timer)

  // Cancelled: no lookup after it.
  Lookups cancelled;
  // The first two checks let a lookup through and the third cancels, so two lookups show one check
  // before each.
  int asked = 0;
  await(MapStopResolver::resolveStopPlaces(stopsAt({0, 1, 2, 3}), {}, cancelled.lookup(), [&] { return ++asked > 2; },
                                           std::chrono::milliseconds(0)));
  EXPECT_EQ(cancelled.kmAsked.size(), 2u);
}

TEST(MapStopPlacesTest, PriorityStops) {
  std::vector<double> km(12, 0);
  EXPECT_EQ(MapStopResolver::priorityStopIndices(stopsAt(km), 12).size(), 12u);
  // 13 stops: the first, the last and the ten best between; stop 6 is the weakest.
  std::vector<double> dwell;
  // The longest dwell between the ends is at stop 11, yet the result lists it in its place: scores
  // decide who is in, and the indices stay in day order.
  for (int i = 0; i < 13; ++i) dwell.push_back(i == 6 ? 0 : 10 + i);
  const auto chosen = MapStopResolver::priorityStopIndices(stopsAt(std::vector<double>(13, 0), dwell), 12);
  EXPECT_EQ(chosen, (std::vector<size_t>{0, 1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 12}));
  // Photos count too: 80 photos (2 points) outweigh 20 minutes (1.33); equal scores keep order.
  std::vector<int> photos(13, 1);
  photos[6] = 80;
  std::vector<double> long_(13, 20);
  long_[6] = 0;
  const auto withPhotos = MapStopResolver::priorityStopIndices(stopsAt(std::vector<double>(13, 0), long_, photos), 12);
  // Stop 6 scores highest between the ends, which leaves nine places for ten equal stops; the
  // earlier ones win and stop 11 drops out.
  EXPECT_EQ(withPhotos, (std::vector<size_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12}));
}

TEST(MapStopPlacesTest, TagsAtMostFourAtOnce) {
  MapDay d = stopsAt(std::vector<double>(13, 0));
  d.stops[5].bestPhoto.reset();
  QMap<QString, QStringList> cache;
  cache.insert(d.stops[1].bestPhoto->filePath, {t("缓存")});
  int running = 0, most = 0;
  QStringList asked;
  // The path is taken by value because the coroutine suspends before using it again, when a
  // reference might no longer be valid.
  const MapStopResolver::TagLookup tagger = [&](QString path, int limit) -> QCoro::Task<QStringList> {
    asked << path;
    most = std::max(most, ++running);
    // Suspending here lets jobs overlap; without it each would finish before the next began and
    // most would stay at 1.
    co_await QCoro::sleepFor(std::chrono::milliseconds(20));
    --running;
    co_return QStringList{path.section('/', -1) + "#" + QString::number(limit)};
  };
  const auto tags = await(MapStopResolver::resolveStopTags(d, cache, tagger));
  EXPECT_EQ(most, 4);
  EXPECT_EQ(asked.size(), 10);  // 12 priority stops, one cached, one without a best photo
  EXPECT_EQ(tags[1], QStringList{t("缓存")});
  EXPECT_TRUE(tags[5].isEmpty());
  EXPECT_EQ(tags[0], QStringList{"s0-0#4"});
  EXPECT_EQ(tags[12], QStringList{"s12-0#4"});

  // Cancelled: no job starts after it, those running finish.
  asked.clear();
  // The sixth check cancels after five starts. That is one more than may run at once, so
  // cancelling is also seen after a slot has been freed.
  int checks = 0;
  await(MapStopResolver::resolveStopTags(d, {}, tagger, [&] { return ++checks > 5; }));
  EXPECT_EQ(asked.size(), 5);
}

TEST(LocalSceneTaggerTest, Vocabulary) {
  using O = LocalSceneTagger::Observation;
  // The rows pin the matching rules: case is ignored, a word inside an identifier counts
  // ("sea_lion") but part of a word does not ("seashell"), and 0.15 is too weak where 0.16 passes.
  // Tags come strongest first, without repeats and up to the limit, so sunset at 0.3 is cut
  // although it is listed first.
  const struct {
    std::vector<O> seen;
    QStringList tags;
  } cases[] = {
      {{{"ice_cream", 0.9}}, {t("咖啡甜点")}},
      {{{"cherry_blossom", 0.9}}, {t("花影草木")}},
      {{{"Blue_Sky", 0.5}}, {t("晴空云朵")}},
      {{{"sky", 0.15}}, {}},
      {{{"sky", 0.16}}, {t("晴空云朵")}},
      {{{"amusement_park_ride", 0.5}, {"ride_ferris_wheel", 0.4}}, {t("游乐园")}},
      {{{"sea_lion", 0.5}}, {t("海岸礁石")}},
      {{{"seashell", 0.5}, {"widget", 0.9}}, {}},
      {{{"sunset", 0.3}, {"temple", 0.9}, {"beach", 0.8}, {"boat", 0.7}, {"hill", 0.6}, {"lake", 0.5}},
       {t("古建寺院"), t("海岸礁石"), t("港口航船"), t("山峦林野")}},
      {{{"dog", 0.4}, {"cat", 0.6}}, {t("猫狗飞鸟")}},
  };
  for (const auto& c : cases) EXPECT_EQ(LocalSceneTagger::tagsFor(c.seen, 4), c.tags) << c.tags.join(",").toStdString();
  EXPECT_EQ(LocalSceneTagger::rowOf("ice"), 22);
  EXPECT_EQ(LocalSceneTagger::rowOf("nothing"), -1);
}

TEST(LocalSceneTaggerTest, ServiceObservationsAndMissingFiles) {
  FakeService service;
  // The third observation has neither identifier nor confidence; it is skipped without spoiling
  // the two before it.
  service.on("GET", "api/scene/observations",
             {200, R"({"observations":[{"identifier":"sky","confidence":0.8},{"identifier":"night","confidence":0.5},{"bad":1}]})"});
  const LocalSceneTagger tagger(service.baseUrl());
  QTemporaryDir dir;
  // A plus sign in a query can be read as a space, so this name shows that the path arrives
  // intact.
  const QString photo = dir.path() + "/a+b.jpg";
  // Opening for writing creates an empty file; existing is enough, as the fake service never reads
  // it.
  QFile(photo).open(QIODevice::WriteOnly);
  EXPECT_EQ(await(tagger.tags(photo, 4)), (QStringList{t("晴空云朵"), t("灯火夜色")}));
  EXPECT_EQ(service.requests()[0].query.value(0).second, photo);
  // A library item or a missing file is never sent.
  EXPECT_TRUE(await(tagger.tags("phasset://ABC", 4)).isEmpty());
  EXPECT_TRUE(await(tagger.tags(dir.path() + "/missing.jpg", 4)).isEmpty());
  EXPECT_EQ(service.count("GET", "api/scene/observations"), 1);
  service.on("GET", "api/scene/observations", {415, R"({"detail":"the picture cannot be read"})"});
  EXPECT_TRUE(await(tagger.tags(photo, 4)).isEmpty());
}

TEST(MapPlaceClientTest, PlacemarkLabels) {
  MapPlacemark both;
  both.areasOfInterest = {t("外滩")};
  // Once trimmed, the name equals the area of interest and is not repeated, so the district takes
  // the second place and the city is left out. A blank name, as in the next case, counts as none.
  both.name = t(" 外滩 ");
  both.subLocality = t("黄浦区");
  both.locality = t("上海");
  EXPECT_EQ(MapPlaceClient::label(both), t("外滩 · 黄浦区"));
  MapPlacemark city;
  city.locality = t("上海");
  city.name = t("  ");
  EXPECT_EQ(MapPlaceClient::label(city), t("上海"));
  EXPECT_FALSE(MapPlaceClient::label(MapPlacemark{}));
}

TEST(MapPlaceClientTest, ServiceThenGazetteer) {
  FakeService service;
  const MapPlaceClient client(service.baseUrl());
  service.on("GET", "api/places/reverse", {200, R"({"label":"外滩 · 黄浦区"})"});
  EXPECT_EQ(await(client.reverse(31.2304161, 121.4737)), t("外滩 · 黄浦区"));
  const auto query = service.requests()[0].query;
  // Coordinates are sent with six decimals: 31.2304161 is cut to 31.230416 and 121.4737 is padded
  // to 121.473700.
  EXPECT_EQ(query, (QList<std::pair<QString, QString>>{{"lat", "31.230416"}, {"lon", "121.473700"}}));

  // Blank, null, missing, an error status, garbage: the gazetteer in this process answers.
  const FakeService::Reply fallbacks[] = {{200, R"({"label":"   "})"}, {200, R"({"label":null})"}, {200, "{}"},
                                          {500, R"({"label":"x"})"},  {200, "<html>"}};
  // The 500 reply carries a usable label on purpose: the status has to be checked before the body
  // is believed.
  for (const auto& reply : fallbacks) {
    service.on("GET", "api/places/reverse", reply);
    EXPECT_EQ(await(client.reverse(31.2304, 121.4737)), t("上海")) << reply.body.toStdString();
  }
  // The service gone: the same; out at sea or at (0, 0): nothing.
  const MapPlaceClient down(QUrl("http://127.0.0.1:9"));
  EXPECT_EQ(await(down.reverse(35.0116, 135.7681)), t("京都"));
  EXPECT_FALSE(await(down.reverse(10, -140)));
  EXPECT_FALSE(await(down.reverse(0, 0)));
  // Ordered comparisons with NaN are false, so a plain "greater than the limit" test would let it
  // through.
  EXPECT_FALSE(await(down.reverse(std::nan(""), 10)));
}

}  // namespace
