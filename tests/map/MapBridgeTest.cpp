#include "map/ApplePhotosMapBridge.h"
#include "map/MapPathFacts.h"

#include "MapTestPoints.h"

#include <gtest/gtest.h>

#include <ctime>

namespace {

using maptest::names;

// The capture time as a camera writes it, in local time.
QString bridgeCaptureTime(qint64 epochSeconds) {
  return QDateTime::fromSecsSinceEpoch(epochSeconds).toString(QStringLiteral("yyyy:MM:dd HH:mm:ss"));
}

MapPhotoPoint located(const QString& path, qint64 epochSeconds, double lat, double lon = 121) {
  MapPhotoPoint p;
  p.captureTime = bridgeCaptureTime(epochSeconds);
  p.filePath = path;
  p.fileName = path;
  p.latitude = lat;
  p.longitude = lon;
  p.captureDate = QDateTime::fromSecsSinceEpoch(epochSeconds, Qt::UTC);
  return p;
}

// Noon local time of a day in May 2024.
qint64 may(int day, int minute = 0) {
  return QDateTime(QDate(2024, 5, day), QTime(12, minute), Qt::LocalTime).toSecsSinceEpoch();
}

MapPhotoPoint cloud(const QString& id, qint64 epochSeconds, double lat, double lon = 121) {
  return MapPhotoPoint::make("phasset://" + id, "phasset://" + id, bridgeCaptureTime(epochSeconds), QStringLiteral("系统相册"),
                             QStringLiteral("系统相册"), lat, lon, QStringLiteral("风光与纪实"), 12.0, 4000, 3000,
                             QDateTime::fromSecsSinceEpoch(epochSeconds, Qt::UTC));
}

TEST(ApplePhotosMapBridgeTest, PathsAndMerge) {
  EXPECT_TRUE(ApplePhotosMapBridge::isCloudAsset("phasset://"));
  EXPECT_FALSE(ApplePhotosMapBridge::assetID("phasset://"));
  EXPECT_EQ(ApplePhotosMapBridge::assetID("phasset://ABC/L0/001"), "ABC/L0/001");
  EXPECT_FALSE(ApplePhotosMapBridge::assetID("/photos/a.jpg"));

  const std::vector<MapPhotoPoint> local{located("/b", 2000, 40), located("/a", 1000, 31)};
  EXPECT_EQ(names(ApplePhotosMapBridge::mergePoints(local, {}).merged), (QStringList{"/b", "/a"}));

  // 1,000 s lies in bucket 166: 1,007 s (167) is the same shot, 1,008 s (168) is not; the
  // next 1/250° cell is another place whatever the time.
  MapPhotoPoint undated = cloud("u", 0, 31);
  undated.captureDate.reset();
  const auto merge = ApplePhotosMapBridge::mergePoints(
      local, {cloud("same", 1007, 31), cloud("later", 1008, 31), cloud("north", 1000, 31.004), undated});
  EXPECT_EQ(names(merge.addedCloud), (QStringList{"phasset://later", "phasset://north", "phasset://u"}));
  EXPECT_EQ(names(merge.merged),
            (QStringList{"/b", "phasset://later", "/a", "phasset://north", "phasset://u"}));  // newest first
  EXPECT_EQ(names(ApplePhotosMapBridge::mergePoints(local, {cloud("same", 1007, 31)}).merged), (QStringList{"/b", "/a"}));
}

TEST(ApplePhotosMapBridgeTest, ArchiveGainsLibraryTrips) {
  MapTripArchive archive = MapTripArchive::empty();
  archive.totalDays = 40;
  archive.trips.push_back({"trip-2024-05-20", "05.20–05.21", "2024-05-20", "2024-05-21", 2, 10, 2, "2024-05-20", 6});
  const auto trips = [&](const std::vector<MapPhotoPoint>& merged) {
    const MapTripArchive enriched = ApplePhotosMapBridge::enrichArchive(archive, merged, 1);
    QStringList ids;
    for (const auto& t : enriched.trips) ids << t.id + " " + t.title + " " + t.peakDay + " " + QString::number(t.peakCount);
    return ids;
  };
  EXPECT_EQ(ApplePhotosMapBridge::enrichArchive(archive, {cloud("x", may(1), 31)}, 0), archive);

  // 1, 3 and 6 May join; 10 May starts a run; a day covered by the archive stays out.
  std::vector<MapPhotoPoint> merged{cloud("1", may(1), 31),  cloud("3a", may(3), 31), cloud("3b", may(3, 5), 31),
                                    cloud("6", may(6), 31.1), cloud("10", may(10), 31), cloud("20", may(20), 31),
                                    cloud("21", may(21), 31)};
  EXPECT_EQ(trips(merged), (QStringList{"trip-2024-05-20 05.20–05.21 2024-05-20 6",
                                        "icloud-trip-2024-05-01-0 05.01–05.06 2024-05-03 2"}));
  // 301 km from the day before starts a new run; the skipped first run still uses its number.
  const double km301 = 301 / maptest::kKmPerDegree;
  EXPECT_EQ(trips({cloud("1", may(1), 31), cloud("2", may(2), 31 + km301), cloud("3", may(3), 31 + km301)}),
            (QStringList{"trip-2024-05-20 05.20–05.21 2024-05-20 6", "icloud-trip-2024-05-02-1 05.02–05.03 2024-05-02 1"}));
  // One day alone needs six points; its title is its own short label.
  std::vector<MapPhotoPoint> day;
  for (int i = 0; i < 5; ++i) day.push_back(cloud(QString::number(i), may(12, i), 31));
  EXPECT_EQ(trips(day).size(), 1);
  day.push_back(cloud("5", may(12, 5), 31));
  EXPECT_EQ(trips(day).last(), "icloud-trip-2024-05-12-0 05.12 2024-05-12 6");
  // Peaks: 8, 12 and 12 points give the second day.
  std::vector<MapPhotoPoint> peaks;
  for (const auto& [d, n] : {std::pair{1, 8}, {2, 12}, {3, 12}}) {
    for (int i = 0; i < n; ++i) peaks.push_back(cloud(QString("%1-%2").arg(d).arg(i), may(d, i), 31));
  }
  EXPECT_EQ(trips(peaks).last(), "icloud-trip-2024-05-01-0 05.01–05.03 2024-05-02 12");
  // The day is the capture time's date as written; a point without a capture time is left out.
  MapPhotoPoint noTime = cloud("t", may(14), 31);
  noTime.captureTime.reset();
  MapPhotoPoint shortTime = cloud("s", may(14), 31);
  shortTime.captureTime = QStringLiteral("2024:05");
  EXPECT_EQ(trips({noTime, shortTime, cloud("a", may(15), 31), cloud("b", may(16), 31)}).last(),
            "icloud-trip-2024-05-15-0 05.15–05.16 2024-05-15 1");
  // Days of service photos alone are not library trips.
  EXPECT_EQ(trips({located("/a", may(1), 31), located("/b", may(2), 31), cloud("x", may(9), 31)}).size(), 1);

  // Three days are 259,200 seconds of the local clock: across the end of summer time 25 and 28
  // October lie an hour further apart and start two runs; across its start two days an hour
  // shorter still join.
  {
    const QByteArray zone = qgetenv("TZ");
    qputenv("TZ", "Europe/Berlin");
    tzset();
    const auto at = [](int month, int day) { return QDateTime(QDate(2024, month, day), QTime(12, 0), Qt::LocalTime).toSecsSinceEpoch(); };
    const QStringList autumn = trips({cloud("o25", at(10, 25), 31), cloud("o28", at(10, 28), 31)});
    const QStringList spring = trips({cloud("m30", at(3, 30), 31), cloud("a2", at(4, 2), 31)});
    if (zone.isNull()) qunsetenv("TZ");
    else qputenv("TZ", zone);
    tzset();
    EXPECT_EQ(autumn.size(), 1) << autumn.join(", ").toStdString();
    EXPECT_EQ(spring.last(), "icloud-trip-2024-03-30-0 03.30–04.02 2024-03-30 1");
  }

  // Totals never shrink.
  const MapTripArchive enriched = ApplePhotosMapBridge::enrichArchive(archive, merged, 7);
  EXPECT_EQ(enriched.totalDays, 40);
  EXPECT_EQ(enriched.totalPhotos, 7);
  EXPECT_EQ(enriched.locatedDays, 6);
  EXPECT_EQ(enriched.tripCount, 2);
  EXPECT_EQ(enriched.undatedPhotoCount, 0);
}

MapDay dayWithStops(const std::vector<std::pair<int, int>>& stops, double distanceKm) {
  MapDay day;
  day.id = "2024-05-01";
  day.distanceKm = distanceKm;
  for (size_t i = 0; i < stops.size(); ++i) {
    MapDayStop stop;
    stop.startDate = maptest::at(stops[i].first * 60.0);
    stop.endDate = maptest::at(stops[i].second * 60.0);
    stop.photos.resize(i + 1);
    stop.sceneLabel = "风光";
    day.stops.push_back(stop);
  }
  return day;
}

TEST(MapPathFactsTest, WaypointsAndTexts) {
  const MapDay day = dayWithStops({{0, 30}, {40, 50}, {60, 90}, {100, 101}}, 0.42);
  const MapPathFacts facts = MapPathFacts::make(day, QStringLiteral("上海"),
                                                {QStringLiteral("A"), QStringLiteral(" A "), QStringLiteral("B")},
                                                {{"街道"}, {"咖啡", "人群"}});
  EXPECT_EQ(facts.place, "A");
  EXPECT_EQ(facts.distanceShort, "420 m");
  ASSERT_EQ(facts.waypoints.size(), 3u);
  const MapPathWaypoint& a = facts.waypoints[0];
  EXPECT_EQ(a.id, "0-A");
  EXPECT_EQ(a.count, 3);
  EXPECT_EQ(a.dwellSeconds, 40 * 60);
  EXPECT_EQ(a.tags, (QStringList{"人群", "咖啡", "街道"}));
  EXPECT_EQ(a.timeRange, "08:00–08:30");
  EXPECT_EQ(facts.waypoints[2].place, "A");  // no place of its own: the day's
  EXPECT_TRUE(a.isFirst && facts.waypoints[2].isLast && facts.waypoints[1].isKey);

  const MapPathFacts nowhere = MapPathFacts::make(dayWithStops({{0, 1}, {2, 3}}, 0.1), QStringLiteral(" 未知 "), {}, {});
  EXPECT_EQ(nowhere.place, "地点未识别");
  ASSERT_EQ(nowhere.waypoints.size(), 1u);
  EXPECT_EQ(nowhere.waypoints[0].count, 3);
  EXPECT_EQ(nowhere.distanceShort, "原地");
  EXPECT_EQ(MapPathFacts::make(dayWithStops({}, 3.24), std::nullopt, {}, {}).distanceShort, "3.2 km");

  // Six waypoints: first, last and the three best middle ones.
  const MapPathFacts six = MapPathFacts::make(dayWithStops({{0, 1}, {2, 60}, {61, 62}, {63, 64}, {65, 120}, {121, 122}}, 5),
                                              std::nullopt, {"p0", "p1", "p2", "p3", "p4", "p5"}, {});
  QStringList keys;
  for (const auto& w : six.waypoints) if (w.isKey) keys << w.place;
  EXPECT_EQ(keys, (QStringList{"p0", "p1", "p3", "p4", "p5"}));

  const struct {
    double seconds;
    const char* text;
  } durations[] = {{59.4, "不到 1 分钟"}, {59.5, "1 分钟"}, {3599, "59 分钟"}, {3600, "1 小时"},
                   {3659, "1 小时"},      {3660, "1 小时 1 分"}, {7199, "1 小时 59 分"}, {-5, "不到 1 分钟"}};
  for (const auto& d : durations) EXPECT_EQ(MapPathFacts::durationText(d.seconds), QString::fromUtf8(d.text)) << d.seconds;
  const struct {
    double km;
    const char* text;
  } paths[] = {{0.1499, "不到 150 m"}, {0.15, "150 m"}, {0.9996, "1000 m"}, {1.0, "1.0 km"}, {12.345, "12.3 km"}};
  for (const auto& p : paths) EXPECT_EQ(MapPathFacts::pathText(p.km), QString::fromUtf8(p.text)) << p.km;
  EXPECT_EQ(MapPathFacts::cleanPlace(QStringLiteral(" unknown ")), "unknown");
  EXPECT_FALSE(MapPathFacts::cleanPlace(QStringLiteral("Unknown")));
}

}  // namespace
