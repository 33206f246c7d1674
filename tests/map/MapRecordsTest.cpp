/*
 * Checks the map's plain records: parsing capture times, decoding photos, statistics and trips
 * from JSON, and the scores and labels derived from them. Nothing here needs an event loop; text
 * goes in and values are compared. The time tests depend on the time zone of the whole process and
 * on offsets the parser remembers, so a change of zone has to be followed by forgetting those
 * offsets.
 */
#include "map/MapDateParser.h"
#include "map/MapPhotoPoint.h"
#include "map/MapPhotosPayload.h"
#include "map/MapStats.h"
#include "map/MapTripArchive.h"

#include "MapTestPoints.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

namespace {

using maptest::at;

TEST(MapDateParserTest, AcceptsTheThreeFormsAndNothingElse) {
  // Camera times carry no zone and are read as local time. Building the expected value from local
  // time as well keeps these rows right in whatever zone the test runs.
  const QDateTime local = QDateTime(QDate(2024, 5, 1), QTime(9, 30), Qt::LocalTime).toUTC();
  const struct {
    const char* text;
    std::optional<QDateTime> expected;
  } cases[] = {
      {"2024:05:01 09:30:00", local},
      {"2024-05-01 09:30:00", local},
      {" 2024:05:01 09:30:00\n", local},
      {"2024-05-01T01:30:00Z", QDateTime(QDate(2024, 5, 1), QTime(1, 30), Qt::UTC)},
      {"2024-05-01T09:30:00+08:00", QDateTime(QDate(2024, 5, 1), QTime(1, 30), Qt::UTC)},
      {"2024-05-01T09:30:00-0130", QDateTime(QDate(2024, 5, 1), QTime(11, 0), Qt::UTC)},
      {"2024/05/01 09:30", std::nullopt},
      {"2024-05-01T09:30:00.123Z", std::nullopt},
      {"2024-05-01T09:30:00", std::nullopt},  // an ISO time needs its zone
      {"2024:02:30 09:30:00", std::nullopt},
      {"2024:05:01 24:00:00", std::nullopt},
      {"2024:05:01 09:30:00 extra", std::nullopt},
      {"   ", std::nullopt},
  };
  // Forms with a zone are turned into UTC: 09:30 at +08:00 is 01:30, and 09:30 at -01:30 is 11:00.
  // Spaces and line breaks around the text are accepted. A date that does not exist, hour 24 or
  // text after the time gives nullopt and is not rolled over or cut off.
  for (const auto& c : cases) {
    EXPECT_EQ(MapDateParser::date(QString::fromUtf8(c.text)), c.expected) << c.text;
  }
  EXPECT_EQ(MapDateParser::date(std::nullopt), std::nullopt);
}

TEST(MapDateParserTest, LocalTimesAcrossSummerTimeChanges) {
  // Another zone for this test only; offsets known before are forgotten.
  setenv("TZ", "Europe/Berlin", 1);
  // setenv changes just the environment; tzset makes the C library read TZ again. The parser's own
  // remembered offsets need the separate call after it.
  tzset();
  MapDateParser::forgetZoneOffsets();
  const auto utc = [](int month, int day, int hour, int minute) {
    return QDateTime(QDate(2024, month, day), QTime(hour, minute), Qt::UTC);
  };
  // On this day the clocks jump from 02:00 to 03:00. 01:30 is still UTC+1 and 03:30 is already
  // UTC+2, so two hours on the clock are one hour in UTC.
  EXPECT_EQ(MapDateParser::date(QStringLiteral("2024:03:31 01:30:00")), utc(3, 31, 0, 30));  // CET
  EXPECT_EQ(MapDateParser::date(QStringLiteral("2024:03:31 03:30:00")), utc(3, 31, 1, 30));  // CEST
  EXPECT_EQ(MapDateParser::date(QStringLiteral("2024:10:27 04:00:00")), utc(10, 27, 3, 0));   // CET again
  EXPECT_EQ(MapDateParser::date(QStringLiteral("2024:07:01 12:00:00")), utc(7, 1, 10, 0));
  // A summer night: 23:30 local on 30 June is 21:30 UTC, the day is still the 30th.
  EXPECT_EQ(MapDateParser::dayKey(utc(6, 30, 21, 30)), "2024-06-30");
  // 22:30 UTC is 00:30 in Berlin, so the photo belongs to the next local day.
  EXPECT_EQ(MapDateParser::dayKey(utc(6, 30, 22, 30)), "2024-07-01");
  EXPECT_EQ(MapDateParser::timeLabel(utc(10, 27, 0, 59)), "02:59");  // still summer time
  // One minute after the line above, yet the label goes back from 02:59 to 02:00: the offset has
  // to be looked up for the instant, not for the day.
  EXPECT_EQ(MapDateParser::timeLabel(utc(10, 27, 1, 0)), "02:00");   // the clocks went back
  // Midnight comes before the change, so it still has the winter offset of one hour although most
  // of this day is at UTC+2.
  EXPECT_EQ(MapDateParser::startOfLocalDay(QDate(2024, 3, 31)), utc(3, 30, 23, 0));
  // Sets a fixed zone, not the one found at the start: tests that run later in this process see
  // Asia/Shanghai.
  setenv("TZ", "Asia/Shanghai", 1);
  tzset();
  MapDateParser::forgetZoneOffsets();
}

TEST(MapPhotoPointTest, DecodingIsStrictAndDerivesDateAndPickScore) {
  // Also shows what decoding tolerates: a whole number for the latitude, an unknown key, and
  // optional keys that are null or left out.
  const QByteArray good = R"({"photos": [
      {"file_path": "/a.jpg", "file_name": "a.jpg", "capture_time": "2024:05:01 09:30:00", "latitude": 31,
       "longitude": 121.5, "semantic_category": " 城市风光 ", "sharpness_score": 42.5, "width": 6000, "height": 4000,
       "camera_model": "X-T5", "source_volume": "本机", "extra": [1, 2]},
      {"file_path": "/b.jpg", "file_name": "b.jpg", "capture_time": null, "latitude": 1.5, "longitude": 2.5}]})";
  const auto payload = json::decode<MapPhotosPayload>(good);
  ASSERT_TRUE(payload);
  ASSERT_EQ(payload->photos.size(), 2u);
  const MapPhotoPoint& a = payload->photos[0];
  EXPECT_EQ(a.captureDate, MapDateParser::date(QStringLiteral("2024:05:01 09:30:00")));
  // 42.5 for sharpness, 12 for 6000 × 4000 pixels and 8 for the category, which is matched despite
  // the spaces around it.
  EXPECT_DOUBLE_EQ(a.pickScore, 42.5 + 12 + 8);
  EXPECT_EQ(a.semanticCategory, " 城市风光 ");  // kept as sent
  EXPECT_FALSE(payload->photos[1].captureDate);
  EXPECT_FALSE(payload->archive);
  EXPECT_FALSE(payload->stats);

  // One bad point, or a bad archive, fails the whole list.
  const char* bad[] = {
      R"({"photos": [{"file_path": "/a", "file_name": "a", "longitude": 1}]})",
      R"({"photos": [{"file_path": "/a", "file_name": "a", "latitude": 1, "longitude": 1, "capture_time": 5}]})",
      R"({"photos": [{"file_path": "/a", "file_name": "a", "latitude": 1, "longitude": 1, "width": 1.5}]})",
      R"({"photos": [], "archive": {"total_photos": 1}})",
      R"({"photo": []})",
  };
  // In order: no latitude, a number as capture time, a fractional width, an archive without its
  // other keys, and no "photos" key. An optional value may be absent, but one of the wrong type is
  // an error.
  for (const char* text : bad) EXPECT_FALSE(json::decode<MapPhotosPayload>(text)) << text;
  const auto empty = json::decode<MapPhotosPayload>(R"({"photos": []})");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->photos.empty());
}

TEST(MapPhotoPointTest, PickScoreTerms) {
  using P = MapPhotoPoint;
  // The arguments are sharpness, width, height and the category bonus. A negative sharpness counts
  // as 0 and does not lower the score.
  EXPECT_DOUBLE_EQ(P::pickScoreOf(-3, std::nullopt, std::nullopt, 0), 0);
  // 48 million pixels reach the cap of 18, while the 24 million in the next line give 12.
  EXPECT_DOUBLE_EQ(P::pickScoreOf(std::nullopt, 8000, 6000, 0), 18);  // capped
  EXPECT_DOUBLE_EQ(P::pickScoreOf(std::nullopt, 6000, 4000, 0), 12);
  EXPECT_DOUBLE_EQ(P::pickScoreOf(std::nullopt, 6000, std::nullopt, 0), 0);
  EXPECT_DOUBLE_EQ(P::pickScoreOf(std::nullopt, -6000, 4000, 0), 0);
  // This product does not fit into 64 bits. A wrapped value could turn negative or small, so the
  // expected result is the cap.
  EXPECT_DOUBLE_EQ(P::pickScoreOf(std::nullopt, std::numeric_limits<qint64>::max(), 3, 0), 18);
  const struct {
    std::optional<QString> category;
    double bonus;
  } bonuses[] = {{" 风光 ", 8}, {"夜景人像", 5}, {"风光夜景", 8}, {"全景与风光", 8}, {"城市与建筑", 5},
                 {"未分类", 0}, {"Unknown", 0}, {"", 0}, {std::nullopt, 0}, {"人像与纪实", 0}};
  // Categories match by the words they contain. With both 风光 and 夜景 in the text the larger bonus
  // of 8 counts, not the sum of 13.
  for (const auto& b : bonuses) EXPECT_EQ(P::categoryBonus(b.category), b.bonus) << b.category.value_or("-").toStdString();
  // A photo library point gets the fixed 4 whatever its category.
  const P library = P::make("phasset://1", "x", std::nullopt, std::nullopt, std::nullopt, 1, 2, QStringLiteral("建筑"),
                            12.0, 6000, 4000, at(0));
  EXPECT_DOUBLE_EQ(library.pickScore, 12 + 12 + 4);
}

TEST(MapPhotoPointTest, IdentityContentAndLabels) {
  MapPhotoPoint a = maptest::point({"a.jpg", 0, 3600, "风光", 10});
  MapPhotoPoint b = a;
  b.sharpnessScore = 11;
  // A changed score leaves == true, so code that must notice updated data has to use
  // hasSameContent.
  EXPECT_TRUE(a == b);
  EXPECT_FALSE(a.hasSameContent(b));
  EXPECT_TRUE(a.hasSameContent(MapPhotoPoint(a)));

  EXPECT_EQ(a.dateLabel(), "2024.05.01");
  EXPECT_EQ(a.timeLabel(), "09:00");
  MapPhotoPoint undated = maptest::point({"u.jpg", 0, std::nullopt});
  EXPECT_EQ(undated.dateLabel(), "时间未知");
  EXPECT_EQ(undated.timeLabel(), "—");

  MapPhotoPoint c;
  c.latitude = 31.23041;
  c.longitude = 121.4737;
  EXPECT_EQ(c.coordinateLabel(), "31.2304°N  121.4737°E");
  c.latitude = -33.8688;
  c.longitude = -70.6693;
  // The letter carries the sign, so the number is printed without a minus.
  EXPECT_EQ(c.coordinateLabel(), "33.8688°S  70.6693°W");
  c.latitude = c.longitude = 0;
  // Zero counts as north and east.
  EXPECT_EQ(c.coordinateLabel(), "0.0000°N  0.0000°E");

  // Blank text and placeholder names get the same label as a missing model.
  for (const char* unknown : {"   ", "未知设备", "Unknown"}) {
    c.cameraModel = QString::fromUtf8(unknown);
    EXPECT_EQ(c.cameraLabel(), "相机未知") << unknown;
  }
  c.cameraModel = " X-T5 ";
  EXPECT_EQ(c.cameraLabel(), "X-T5");
  c.cameraModel.reset();
  EXPECT_EQ(c.cameraLabel(), "相机未知");
}

TEST(MapStatsTest, DecodingAndRemainingAIWork) {
  EXPECT_EQ(MapStats::empty().aiRemaining(), 0);
  MapStats stats;
  stats.mapAi = MapGpsIndexProgress{true, 30, 120, 5};
  EXPECT_EQ(stats.aiRemaining(), 90);
  EXPECT_TRUE(stats.isAIEnriching());
  stats.mapAi->processed = 130;
  // 120 - 130 would be -10; the remainder stops at 0.
  EXPECT_EQ(stats.aiRemaining(), 0);
  stats.aiPending = 7;
  // A pending count, once present, wins over the difference taken from the index progress.
  EXPECT_EQ(stats.aiRemaining(), 7);

  const auto decoded = json::decode<MapStats>(
      R"({"total_photos": 10, "geotagged": 4, "pending": 2, "ai_pending": null,
          "gps_index": {"running": true, "processed": 1, "total": 2, "found": 1, "started_at": "t", "error": null}})");
  ASSERT_TRUE(decoded);
  // null stays apart from 0: without a count, the remainder comes from the index progress.
  EXPECT_FALSE(decoded->aiPending);
  EXPECT_EQ(decoded->gpsIndex, (MapGpsIndexProgress{true, 1, 2, 1, QStringLiteral("t")}));
  EXPECT_FALSE(json::decode<MapStats>(R"({"total_photos": 10, "geotagged": 4})"));
  EXPECT_FALSE(json::decode<MapStats>(R"({"total_photos": 1, "geotagged": 0, "pending": 0, "gps_index": {"running": 1,
      "processed": 0, "total": 0, "found": 0}})"));
}

TEST(MapTripArchiveTest, DecodingKeepsOptionalsApartFromEmpty) {
  const QByteArray trip = R"({"id": "t", "title": "05.01–05.03", "start": "2024-05-01", "end": "2024-05-03",
      "day_count": 3, "photo_count": 9, "located_day_count": 0, "peak_day": "2024-05-02", "peak_count": 5,
      "latitude": 31.2})";
  const auto archive = json::decode<MapTripArchive>(
      R"({"total_photos": 9, "total_days": 3, "located_days": 0, "trip_count": 1, "loose_day_count": 0,
          "loose_photo_count": 0, "undated_photo_count": null, "trips": [)" + trip + "]}");
  ASSERT_TRUE(archive);
  EXPECT_FALSE(archive->undatedPhotoCount);
  ASSERT_EQ(archive->trips.size(), 1u);
  EXPECT_EQ(archive->trips[0].latitude, 31.2);
  // A latitude without a longitude is kept as it came; decoding neither drops it nor fills in the
  // other half.
  EXPECT_FALSE(archive->trips[0].longitude);
  EXPECT_FALSE(archive->trips[0].category);
  EXPECT_FALSE(archive->trips[0].hasRoute());

  MapTripArchive none = MapTripArchive::empty();
  none.undatedPhotoCount.reset();
  // The empty archive has an undated count, so an archive where that count is unknown is not equal
  // to it.
  EXPECT_NE(none, MapTripArchive::empty());
  MapTripArchive reordered = *archive;
  reordered.trips.push_back(reordered.trips[0]);
  reordered.trips[1].id = "u";
  MapTripArchive swapped = reordered;
  std::swap(swapped.trips[0], swapped.trips[1]);
  // Both hold the same two trips; their order is part of the comparison.
  EXPECT_NE(reordered, swapped);

  QByteArray noPeak = trip;
  // The text to cut must match the JSON above exactly, spaces included. Otherwise nothing is
  // removed, the trip decodes and the check below fails.
  noPeak.replace(R"("peak_day": "2024-05-02", )", "");
  EXPECT_FALSE(json::decode<MapTripArchiveTrip>(noPeak));
}

}  // namespace
