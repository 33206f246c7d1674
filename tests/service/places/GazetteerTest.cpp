#include "places/Gazetteer.h"

#include "core/ServiceHttp.h"

#include "CoreServiceProcess.h"
#include "EventLoop.h"
#include "InProcessService.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace {

using namespace std::chrono_literals;
using orvane::Gazetteer;
using orvane::GazetteerPlace;

TEST(Gazetteer, ChineseNamesOfRealTowns) {
  const Gazetteer& g = Gazetteer::shared();
  EXPECT_GT(g.size(), 20000u);
  const struct {
    double lat, lon;
    const char* label;
  } towns[] = {{31.230416, 121.473701, "上海"}, {35.0116, 135.7681, "京都"}, {39.9042, 116.4074, "北京"},
               {25.0330, 121.5654, "台北"},     {48.8566, 2.3522, "巴黎"},    {22.5431, 114.0579, "深圳"},
               {34.9671, 135.7727, "京都"}};  // a shrine on the city's edge, a small town nearer
  for (const auto& t : towns) EXPECT_EQ(g.label(t.lat, t.lon), std::string(t.label)) << t.label;
  // Traditional forms of the catalogue come out simplified.
  size_t chinese = 0;
  for (const GazetteerPlace& p : g.places()) chinese += !p.localName.empty();
  EXPECT_GT(chinese, 5000u);
  for (const GazetteerPlace& p : g.places()) {
    EXPECT_EQ(p.localName.find("鎮"), std::string::npos) << p.localName;
    EXPECT_EQ(p.localName.find("臺"), std::string::npos) << p.localName;
  }
}

// Every place label takes the most specific Chinese name there is: the town's own (from any of
// the table's Chinese catalogues, else the time zone's city, else the big cities they lack), the
// bigger town it lies by, its region's, its country's; the Latin name only where none has one.
TEST(Gazetteer, PlaceLabelsTakeTheChineseNameWhereverThereIsOne) {
  const Gazetteer& g = Gazetteer::shared();
  const struct {
    double lat, lon;
    const char* label;
    orvane::GazetteerNameSource source;
  } places[] = {
      {-23.5475, -46.6361, "圣保罗", orvane::GazetteerNameSource::own},          // São Paulo
      {-23.4628, -46.5333, "圣保罗", orvane::GazetteerNameSource::nearbyTown},   // Guarulhos
      {-23.3642, -46.7406, "圣保罗", orvane::GazetteerNameSource::nearbyTown},   // Caieiras
      {-23.6039, -46.9192, "巴鲁埃里", orvane::GazetteerNameSource::nearbyTown},  // Cotia, by Barueri
      {47.9077, 106.8832, "乌兰巴托", orvane::GazetteerNameSource::own},         // Ulan Bator / Ulaanbaatar
      {7.5008, 134.6238, "梅莱凯奥克", orvane::GazetteerNameSource::region},     // Ngerulmud, in Melekeok
      {51.1801, 71.4460, "阿斯塔纳", orvane::GazetteerNameSource::own},          // Nur-Sultan (Astana)
  };
  for (const auto& p : places) {
    EXPECT_EQ(g.label(p.lat, p.lon), std::string(p.label)) << p.label;
    const auto match = g.place(p.lat, p.lon);
    ASSERT_TRUE(match) << p.label;
    EXPECT_EQ(match->place->labelSource, p.source) << p.label << " " << match->place->name;
  }
  // A search finds the town itself, by its own name.
  const auto found = g.search("Guarulhos", 1);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found.front()->ownName(), "Guarulhos");

  // The order of the rule, on a small table: a smaller neighbour is not taken, nor one out of reach.
  const Gazetteer t({{"City", "大城", "XX", 10, 10, 900000},
                     {"Suburb", "", "XX", 10.1, 10, 50000},
                     {"Hamlet", "小村", "XX", 20, 20, 1000},
                     {"Village", "", "XX", 20.05, 20, 5000, "Province", "某省"},
                     {"Far", "", "XX", 30, 30, 5000, "Land", "", "某国"},
                     {"Nowhere", "", "XX", 40, 40, 5000}});
  EXPECT_EQ(t.label(10.1, 10), "大城");
  EXPECT_EQ(t.label(20.05, 20), "某省");  // the Chinese-named hamlet is smaller than the village
  EXPECT_EQ(t.label(30, 30), "某国");
  EXPECT_EQ(t.label(40, 40), "Nowhere");
  EXPECT_EQ(t.label(10, 10), "大城");
}

TEST(Gazetteer, UnusablePositionsAndEmptyPlaces) {
  const Gazetteer& g = Gazetteer::shared();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const std::pair<double, double> none[] = {{0, 0}, {nan, 10}, {10, nan}, {inf, 0}, {91, 0}, {0, 181}, {-90.5, 0},
                                            {10, -140}, {-60, -30}};  // the last two: open sea
  for (const auto& [lat, lon] : none) EXPECT_FALSE(g.label(lat, lon)) << lat << "," << lon;
  EXPECT_TRUE(Gazetteer::usableCoordinate(90, 180));
  EXPECT_FALSE(Gazetteer(std::vector<GazetteerPlace>{}).nearest(31, 121));
}

// The grid finds what a look at every town finds, across the date line and near the poles too.
TEST(Gazetteer, GridAgreesWithEveryTown) {
  // The town of the best score within the radius, by a look at every town.
  const auto brute = [](const std::vector<GazetteerPlace>& places, double lat, double lon, bool sized) -> const GazetteerPlace* {
    const GazetteerPlace* best = nullptr;
    double bestScore = 0;
    for (const GazetteerPlace& p : places) {
      if (std::abs(p.latitude - lat) > 0.3) continue;  // 30 km is 0.27° of latitude
      const double km = Gazetteer::distanceKm(lat, lon, p.latitude, p.longitude);
      if (km > Gazetteer::kRadiusKm) continue;
      const double score = sized ? Gazetteer::reach(km, p.population) : km;
      if (!best || score < bestScore) best = &p, bestScore = score;
    }
    return best;
  };
  const Gazetteer edges({{"east", "", "", 0.5, 179.95, 1}, {"pole", "", "", 89.9, 0, 1}, {"south", "", "", -89.95, 100, 1}});
  const struct {
    double lat, lon;
    const char* name;
  } across[] = {{0.5, -179.95, "east"}, {89.9, 180, "pole"}, {89.95, -90, "pole"}, {-89.99, -80, "south"}};
  for (const auto& a : across) {
    const auto match = edges.nearest(a.lat, a.lon);
    ASSERT_TRUE(match) << a.name;
    EXPECT_EQ(match->place->name, a.name);
  }
  const Gazetteer& g = Gazetteer::shared();
  std::mt19937 random(7);
  std::uniform_real_distribution<double> lat(-60, 70), lon(-180, 180);
  int found = 0;
  for (int i = 0; i < 1500; ++i) {
    // Half the queries a few kilometres from a real town, so most of them find one.
    double qlat = lat(random), qlon = lon(random);
    if (i % 2) {
      const GazetteerPlace& near = g.places()[random() % g.size()];
      qlat = std::clamp(near.latitude + (lat(random) / 130) * 0.3, -90.0, 90.0);
      qlon = std::clamp(near.longitude + (lon(random) / 180) * 0.3, -180.0, 180.0);
    }
    for (const bool sized : {false, true}) {
      const auto match = sized ? g.place(qlat, qlon) : g.nearest(qlat, qlon);
      const GazetteerPlace* expected = brute(g.places(), qlat, qlon, sized);
      ASSERT_EQ(match.has_value(), expected != nullptr) << qlat << "," << qlon;
      if (!expected) continue;
      found += sized;
      EXPECT_EQ(match->place, expected) << qlat << "," << qlon << " sized " << sized;
    }
  }
  EXPECT_GT(found, 500);
}

TEST(PlacesRoutes, ReverseAnswersOfflineAndChecksInput) {
  QTemporaryDir tmp;
  InProcessService service(tmp.path());
  ASSERT_TRUE(service.start());
  const auto ask = [&](const QList<std::pair<QString, QString>>& query) {
    return await(ServiceHttp::get(ServiceHttp::endpoint(service.url(""), "api/places/reverse", query), 8s));
  };
  const HttpReply shanghai = ask({{"lat", "31.230416"}, {"lon", "121.473701"}});
  ASSERT_EQ(shanghai.status, 200);
  const QJsonObject body = QJsonDocument::fromJson(shanghai.body).object();
  EXPECT_EQ(body.value("label").toString(), QString::fromUtf8("上海"));
  EXPECT_EQ(body.value("country_code").toString(), "CN");
  EXPECT_LT(body.value("distance_km").toDouble(), 5);

  for (const auto& q : {std::pair<QString, QString>{"0", "0"}, {"10.0", "-140.0"}}) {
    const HttpReply nothing = ask({{"lat", q.first}, {"lon", q.second}});
    ASSERT_EQ(nothing.status, 200);
    const QJsonObject o = QJsonDocument::fromJson(nothing.body).object();
    EXPECT_TRUE(o.contains("label") && o.value("label").isNull()) << nothing.body.toStdString();
  }
  const QList<std::pair<QString, QString>> bad[] = {
      {{"lat", "abc"}, {"lon", "1"}}, {{"lat", "91"}, {"lon", "1"}},   {{"lat", "nan"}, {"lon", "1"}},
      {{"lat", "1"}, {"lon", "-180.5"}}, {{"lat", "1"}},               {{"lat", "1e2"}, {"lon", "1"}},
      {{"lat", "1"}, {"lon", "inf"}},  {{"lat", " 1"}, {"lon", "1"}}, {{"lat", "0x10"}, {"lon", "1"}}};
  for (const auto& query : bad) {
    const HttpReply refused = ask(query);
    EXPECT_EQ(refused.status, 400) << query.value(0).second.toStdString();
    EXPECT_TRUE(refused.detail());
  }
}

TEST(PlacesRoutes, SearchFindsTownsByNameOffline) {
  QTemporaryDir tmp;
  InProcessService service(tmp.path());
  ASSERT_TRUE(service.start());
  const auto search = [&](const QString& q, const QString& limit = "8") {
    const HttpReply reply =
        await(ServiceHttp::get(ServiceHttp::endpoint(service.url(""), "api/places/search", {{"q", q}, {"limit", limit}}), 8s));
    EXPECT_EQ(reply.status, 200) << reply.body.toStdString();
    return QJsonDocument::fromJson(reply.body).object().value("results").toArray();
  };
  // Chinese and Latin names, any case, the exact name first: "上海" is Shanghai, not a town
  // whose name only holds it.
  const struct {
    const char* query;
    const char* label;
    double lat;
  } rows[] = {{"上海", "上海", 31.22}, {"shanghai", "上海", 31.22}, {"KYOTO", "京都", 35.02}, {"巴黎", "巴黎", 48.85}};
  for (const auto& row : rows) {
    const QJsonArray results = search(QString::fromUtf8(row.query));
    ASSERT_FALSE(results.isEmpty()) << row.query;
    const QJsonObject first = results[0].toObject();
    EXPECT_EQ(first.value("label").toString(), QString::fromUtf8(row.label)) << row.query;
    EXPECT_NEAR(first.value("latitude").toDouble(), row.lat, 0.1) << row.query;
  }
  // The region and the country by their Chinese names, for the studio's result rows.
  const QJsonObject shanghai = search(QStringLiteral("上海"))[0].toObject();
  EXPECT_EQ(shanghai.value("country").toString(), "中国");
  EXPECT_TRUE(shanghai.contains("region"));
  EXPECT_LE(search("san", "3").size(), 3);
  EXPECT_TRUE(search("").isEmpty());
  EXPECT_TRUE(search("C&A+x=1").isEmpty());
}

// Names are kept in simplified characters; a query in traditional ones is folded the same way
// by a real service, so "東京" finds 东京 as "东京" does, and mixed or Latin queries still work.
TEST(PlacesRoutes, TraditionalCharactersFindTheSimplifiedNames) {
  CoreServiceProcess service;
  QDir(service.dataDir()).removeRecursively();
  ASSERT_TRUE(service.start()) << service.output().toStdString();
  const auto first = [&](const char* q) {
    const HttpReply reply = await(ServiceHttp::get(
        ServiceHttp::endpoint(service.baseUrl(), "api/places/search", {{"q", QString::fromUtf8(q)}, {"limit", "5"}}), 8s));
    EXPECT_EQ(reply.status, 200) << reply.body.toStdString();
    const QJsonArray results = QJsonDocument::fromJson(reply.body).object().value("results").toArray();
    return results.isEmpty() ? QJsonObject() : results[0].toObject();
  };
  const struct {
    const char* query;
    const char* label;
    double lat;
  } rows[] = {{"東京", "东京", 35.69}, {"东京", "东京", 35.69}, {"廣州", "广州", 23.12},
              {"東莞", "东莞", 23.02}, {"紐約", "纽约", 40.71}, {"Tokyo", "东京", 35.69}};
  for (const auto& row : rows) {
    const QJsonObject place = first(row.query);
    EXPECT_EQ(place.value("label").toString(), QString::fromUtf8(row.label)) << row.query;
    EXPECT_NEAR(place.value("latitude").toDouble(), row.lat, 0.2) << row.query;
  }
}

}  // namespace
