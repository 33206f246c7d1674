/*
 * Tests how photos without a position are grouped by capture time and given a proposed place from
 * located photos of the same day, called anchors. The rule tests call the functions directly with
 * photos made by shot(), which fixes times and positions exactly. The route tests write real
 * JPEGs, scan them through a running service and read the JSON answer, so they also cover the
 * index, the disk check and the kept answers. Files must be written before scan(), since the route
 * answers from the index.
 */
#include "map/MissingGps.h"

#include "MapServiceFixture.h"

#include <QFile>
#include <QJsonArray>

namespace {

using orvane::map::MissingGpsOptions;
using orvane::map::TimedPhoto;

// The day and time fields are filled by parseCaptureTime, so a photo built here has passed the
// same parsing that the first test checks. Leaving out `at` gives a photo that lacks a position.
TimedPhoto shot(const std::string& name, const std::string& time, std::optional<std::pair<double, double>> at = {}) {
  TimedPhoto p{"/lib/" + name, name, "CAM", "未分类"};
  EXPECT_TRUE(orvane::map::parseCaptureTime(time, p)) << time;
  if (at) {
    p.latitude = at->first;
    p.longitude = at->second;
  }
  return p;
}

// For inputs that should form exactly one cluster, with no undated photos and default options.
// When none comes back it returns an empty object, so the caller's checks fail on missing keys
// instead of indexing an empty array.
nlohmann::json cluster(std::vector<TimedPhoto> located, std::vector<TimedPhoto> missing) {
  const nlohmann::json body = orvane::map::missingGpsClusters(std::move(located), std::move(missing), 0, {});
  EXPECT_EQ(body["clusters"].size(), 1u);
  return body["clusters"].empty() ? nlohmann::json::object() : body["clusters"][0];
}

// 29 February passes in the leap year 2024 and fails in 2023, so the calendar is checked and not
// just the digits. A date without a time and a wrong separator are refused too.
TEST(MissingGpsRules, CaptureTimesParseOrAreRefused) {
  TimedPhoto p;
  ASSERT_TRUE(orvane::map::parseCaptureTime("2024:02:29 23:59:58", p));
  EXPECT_EQ(p.day, "2024-02-29");
  EXPECT_EQ(p.time, "2024-02-29 23:59:58");
  for (const char* bad : {"2023:02:29 10:00:00", "2024:13:01 10:00:00", "0000:00:00 00:00:00", "2024:05:01", "",
                          "2024:05-01 10:00:00", "2024:05:01 25:00:00"})
    EXPECT_FALSE(orvane::map::parseCaptureTime(bad, p)) << bad;
}

// The gap from a to b is exactly 20 minutes and joins; from b to c it is 20 minutes and 1 second
// and splits. That gives three clusters on 1 May and one in June.
TEST(MissingGpsRules, GroupsByTwentyMinutesAndOrdersDaysWithAnchorsFirst) {
  std::vector<TimedPhoto> missing{shot("a", "2024:05:01 10:00:00"), shot("b", "2024:05:01 10:20:00"),
                                  shot("c", "2024:05:01 10:40:01"), shot("d", "2024:05:01 12:00:00"),
                                  shot("e", "2024:06:01 10:00:00")};
  std::vector<TimedPhoto> located{shot("L", "2024:05:01 09:00:00", {{31.0, 121.0}})};
  // The 2 is the number of undated photos, which can join no cluster but still count in the total:
  // 5 + 2 = 7.
  const auto body = orvane::map::missingGpsClusters(located, missing, 2, {});
  ASSERT_EQ(body["clusters"].size(), 4u);
  // The anchored May day comes before the newer June day without anchors.
  EXPECT_EQ(body["clusters"][0]["id"], "local-2024-05-01-0");
  EXPECT_EQ(body["clusters"][0]["photo_count"], 2);
  EXPECT_EQ(body["clusters"][0]["time_label"], "10:00–10:20");
  EXPECT_EQ(body["clusters"][1]["id"], "local-2024-05-01-1");
  // The last number of the id counts clusters within one day from 0, so June starts at 0 again
  // below.
  EXPECT_EQ(body["clusters"][2]["id"], "local-2024-05-01-2");
  EXPECT_EQ(body["clusters"][2]["time_label"], "12:00");
  EXPECT_EQ(body["clusters"][3]["id"], "local-2024-06-01-0");
  // The only anchor is from May, and an anchor does not serve another day, so June gets no
  // proposal.
  EXPECT_EQ(body["clusters"][3]["confidence"], "manual");
  EXPECT_FALSE(body["clusters"][3].contains("suggested_lat"));
  EXPECT_EQ(body["total_missing_photos"], 7);  // the two undated ones included
  EXPECT_NE(body["excluded_summary"].get<std::string>().find("2 张"), std::string::npos);

  MissingGpsOptions two;
  two.limit = 2;
  // The limit cuts the list of clusters, here from four to two.
  EXPECT_EQ(orvane::map::missingGpsClusters(located, missing, 0, two)["clusters"].size(), 2u);
}

// The anchor is at 10:00, so the gaps are 25, 26, 121 and 361 minutes. The radius grows by 35 m a
// minute from 180 m: 25 minutes gives 1055 m and 26 gives 1090 m. A manual cluster takes a flat
// 600 m instead of following the formula.
TEST(MissingGpsRules, SingleAnchorGapsSetConfidence) {
  struct Case {
    const char* missingAt;
    const char* confidence;
    double radius;
  };
  const Case cases[] = {{"2024:05:01 10:25:00", "high", 25 * 35 + 180},
                        {"2024:05:01 10:26:00", "medium", 26 * 35 + 180},
                        {"2024:05:01 12:01:00", "low", 121 * 35 + 180},
                        {"2024:05:01 16:01:00", "manual", 600}};
  for (const Case& c : cases) {
    const auto got = cluster({shot("L", "2024:05:01 10:00:00", {{31.0, 121.0}})}, {shot("m", c.missingAt)});
    EXPECT_EQ(got["confidence"], c.confidence) << c.missingAt;
    EXPECT_DOUBLE_EQ(got["radius_m"].get<double>(), c.radius) << c.missingAt;
    EXPECT_TRUE(got.contains("prev_anchor"));  // kept even when too far to propose
    // The proposed position is present exactly when the confidence is not manual.
    EXPECT_EQ(got.contains("suggested_lat"), std::string(c.confidence) != "manual");
  }
}

TEST(MissingGpsRules, TwoAnchorsInterpolateAndFarApartOnesDoNot) {
  auto got = cluster({shot("P", "2024:05:01 10:00:00", {{31.0, 121.0}}), shot("N", "2024:05:01 11:00:00", {{31.002, 121.0}})},
                     {shot("m", "2024:05:01 10:15:00")});
  EXPECT_EQ(got["confidence"], "high");
  // 10:15 is a quarter of the way from 10:00 to 11:00, so the latitude moves by a quarter of
  // 0.002°. The anchors are about 0.22 km apart, shown as 0.2km in the reason.
  EXPECT_NEAR(got["suggested_lat"].get<double>(), 31.0005, 1e-9);
  // The point lies on the straight line between the anchors, and the reason says so: no road
  // route was asked for.
  EXPECT_EQ(got["reason"], "同日前后锚点跨度 0.2km · 已按拍摄时刻在两锚点间直线推断落点");

  // Shanghai to Kyoto in one day was a flight: the nearer anchor in time stands alone.
  got = cluster({shot("P", "2024:05:01 08:00:00", {{31.23, 121.47}}), shot("N", "2024:05:01 14:00:00", {{35.01, 135.76}})},
                {shot("m", "2024:05:01 13:40:00")});
  // The photo is 20 minutes from the later anchor and 340 from the earlier one. It takes the later
  // one's position unchanged, and the 20 minutes make it high; both anchors are still reported.
  EXPECT_NEAR(got["suggested_lat"].get<double>(), 35.01, 1e-9);
  EXPECT_EQ(got["confidence"], "high");
  EXPECT_TRUE(got.contains("prev_anchor") && got.contains("next_anchor"));
}

using MissingGpsRouteTest = MapServiceFixture;

// A day on Fiji's Taveuni crosses the 180° meridian: the proposal lies between the anchors, the
// short way round, not on the far side of the Earth.
TEST_F(MissingGpsRouteTest, TheProposalBetweenAnchorsAcrossTheMeridianTakesTheShortWay) {
  // The longitudes differ by 0.1° across the meridian, about 10.6 km at this latitude. With 5.6 km
  // of latitude that makes the 12.0 km expected below.
  const double west[2] = {-16.80, 179.95}, east[2] = {-16.85, -179.95};
  photo("Fiji/a.jpg", QStringLiteral("2024:05:02 09:00:00"), west);
  // No position, and halfway in time between the two anchors, so the proposal is their midpoint.
  photo("Fiji/b.jpg", QStringLiteral("2024:05:02 09:30:00"));
  photo("Fiji/c.jpg", QStringLiteral("2024:05:02 10:00:00"), east);
  scan();
  const QJsonObject body = QJsonDocument::fromJson(get("api/map/missing-gps", {{"limit", "150"}}).body).object();
  const QJsonArray clusters = body.value("clusters").toArray();
  ASSERT_EQ(clusters.size(), 1);
  const QJsonObject c = clusters[0].toObject();
  EXPECT_TRUE(c.value("reason").toString().contains("跨度 12.0km")) << c.value("reason").toString().toStdString();
  EXPECT_NEAR(c.value("suggested_lat").toDouble(), -16.825, 1e-6);
  // 180 and -180 are the same meridian, so either sign passes. Plainly averaging the two
  // longitudes would give 0.
  EXPECT_NEAR(std::abs(c.value("suggested_lon").toDouble()), 180.0, 1e-6);
}

TEST_F(MissingGpsRouteTest, ClustersFromTheIndexWithoutDeletedOrFutureOrUndatedPhotos) {
  writeTrips();  // "no-gps.jpg" at 10:00 on 2024-05-02, between anchors at 09:00 and 13:00 in Shanghai
  photo("Trips/no-gps-2.jpg", QStringLiteral("2024:05:02 10:10:00"));
  photo("Trips/gone.jpg", QStringLiteral("2024:05:02 10:05:00"));
  photo("Trips/future.jpg", QStringLiteral("2099:01:01 10:00:00"));
  photo("Trips/undated.jpg", std::nullopt);
  // The temporary array lives until the end of this full expression, so the pointer stays valid
  // throughout the call.
  photo("Trips/null-island.jpg", QStringLiteral("2024:05:03 10:00:00"), std::array{0.0, 0.0}.data());
  scan();
  // Removed after the scan, so the index still lists it and just a look at the disk can leave it
  // out.
  ASSERT_TRUE(QFile::remove(path("Trips/gone.jpg")));

  const HttpReply reply = get("api/map/missing-gps", {{"limit", "150"}, {"refresh", "1"}});
  ASSERT_EQ(reply.status, 200);
  const QJsonObject body = QJsonDocument::fromJson(reply.body).object();
  // no-gps, no-gps-2, null-island (its 0°, 0° is no position), future and undated.
  EXPECT_EQ(body.value("total_missing_photos").toInt(), 5);
  EXPECT_GT(body.value("db_revision").toInt(), 0);
  const QJsonArray clusters = body.value("clusters").toArray();
  // The future and undated photos count in the total of 5 but form no cluster. Both remaining days
  // have anchors, so the newer one, 3 May, comes first.
  ASSERT_EQ(clusters.size(), 2);
  const QJsonObject first = clusters[0].toObject();
  EXPECT_EQ(first.value("date").toString(), "2024-05-03");
  const QJsonObject may2 = clusters[1].toObject();
  EXPECT_EQ(may2.value("id").toString(), "local-2024-05-02-0");
  // The photos at 10:00 and 10:10; the one at 10:05 is gone from the disk.
  EXPECT_EQ(may2.value("photo_count").toInt(), 2);
  EXPECT_EQ(may2.value("all_file_paths").toArray().size(), 2);
  EXPECT_EQ(may2.value("confidence").toString(), "medium");  // same place, but anchors 4 hours apart
  // Both anchors lie at the same place, so the proposal is that place wherever the photo falls in
  // time.
  EXPECT_NEAR(may2.value("suggested_lat").toDouble(), kShanghai[0], 1e-6);
  EXPECT_EQ(may2.value("prev_anchor").toObject().value("capture_time").toString(), "2024-05-02 09:00:00");
  EXPECT_EQ(may2.value("next_anchor").toObject().value("capture_time").toString(), "2024-05-02 13:00:00");
  // Photos in a cluster run in time order, so 10:00 precedes 10:10.
  EXPECT_EQ(may2.value("photos").toArray()[0].toObject().value("file_name").toString(), "no-gps.jpg");
  EXPECT_FALSE(body.value("excluded_summary").toString().isEmpty());
  // The null-island photo has no anchor of its own day apart from itself: nothing at 0°, 0°.
  EXPECT_NE(first.value("suggested_lat").toDouble(-1), 0.0);

  // Answers are kept per revision; a forced reload looks at the disk again.
  ASSERT_TRUE(QFile::remove(path("Trips/no-gps-2.jpg")));
  const auto countOf = [&](const ServiceHttp::Query& query) {
    const QJsonObject again = QJsonDocument::fromJson(get("api/map/missing-gps", query).body).object();
    return again.value("total_missing_photos").toInt();
  };
  // Deleting a file without a scan leaves the revision as it was, so the kept answer still says 5.
  // The forced reload that follows notices the loss and says 4; the order of the two calls
  // matters.
  EXPECT_EQ(countOf({{"limit", "150"}}), 5);
  EXPECT_EQ(countOf({{"limit", "150"}, {"refresh", "1"}}), 4);
}

}  // namespace
