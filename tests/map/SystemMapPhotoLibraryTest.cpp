/*
 * Tests how a system photo library is turned into map points and into a location payload, using a
 * real LocalSystemPhotoLibrary in a temporary folder. Tests add small generated JPEGs through the
 * system library, then read them back through the map library built on it and wait for the answers
 * with await. Both sides share one access file, which the fixture opens with an Authorized grant
 * before each test and which a test may rewrite midway to change what later reads may see.
 */
#include "map/SystemMapPhotoLibrary.h"

#include "EventLoop.h"
#include "MapTestPoints.h"

#include "photolib/AccessStore.h"
#include "photolibrary/LocalSystemPhotoLibrary.h"

#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>

using namespace photolib;

namespace {

// Takes wall-clock time in the machine's own zone and stores it as UTC, so expected local texts
// such as "2024-05-04 18:30:00" hold in whatever zone the tests run.
QDateTime localTime(int day, int hour, int minute = 0) {
  return QDateTime(QDate(2024, 5, day), QTime(hour, minute), Qt::LocalTime).toUTC();
}

class SystemMapPhotoLibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    options.path = dir.filePath("Photos Library.photoslibrary");
    options.accessFile = dir.filePath("access.json");
    grant(AuthorizationStatus::Authorized);
  }
  void grant(AuthorizationStatus status) {
    // Reads options.accessFile, so SetUp must fill in options before calling this.
    ASSERT_TRUE(AccessStore(options.accessFile).setGrant(PhotoLibrary::kApplicationId, {status, {}}));
  }
  QString photo(int width, int height) {
    // The name comes from the size alone, so assets of equal size rewrite and share one source
    // file; the name an asset shows is passed separately in its resource.
    const QString path = dir.filePath(QStringLiteral("%1x%2.jpg").arg(width).arg(height));
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    // EXPECT rather than ASSERT, because ASSERT returns without a value and so compiles only in
    // void functions.
    EXPECT_TRUE(image.save(path, "JPEG"));
    return path;
  }
  // One asset from a small JPEG under another name.
  AssetCreation asset(const QString& name, std::optional<QDateTime> date, std::optional<Coordinate> at,
                      quint32 subtypes = 0, bool favorite = false, int width = 60, int height = 40) {
    AssetCreation made;
    made.resources.push_back({ResourceType::Photo, photo(width, height), name});
    made.creationDate = std::move(date);
    made.location = at;
    made.mediaSubtypes = subtypes;
    made.isFavorite = favorite;
    return made;
  }
  // Returns the new ids in the order of the creations, which lets tests pair ids[n] with the nth
  // asset. A failed change is recorded and gives an empty list, so callers that index the result
  // check its size first.
  QStringList add(std::vector<AssetCreation> creations) {
    ChangeSet changes;
    changes.creations = std::move(creations);
    auto made = system.performChangesAndWait(changes);
    EXPECT_TRUE(made.ok()) << (made.ok() ? "" : made.error().description.toStdString());
    return made.ok() ? made.value() : QStringList();
  }

  // Must stay the first member: the initializer of system asks it for paths, and being destroyed
  // last it keeps the folder until both libraries are gone.
  QTemporaryDir dir;
  PhotoLibrary::Options options;
  // Repeats the paths set in SetUp because members are built before SetUp runs, when options is
  // still unfilled.
  LocalSystemPhotoLibrary system{[this] {
    PhotoLibrary::Options o;
    o.path = dir.filePath("Photos Library.photoslibrary");
    o.accessFile = dir.filePath("access.json");
    return o;
  }()};
  SystemMapPhotoLibrary library{system};
};

TEST_F(SystemMapPhotoLibraryTest, GeotaggedStillsBecomeMapPointsNewestFirst) {
  const QStringList ids = add({
      asset("IMG_1.JPG", localTime(3, 9, 5), Coordinate{31.2, 121.4}),
      asset("IMG_2.JPG", localTime(4, 18, 30), Coordinate{30.25, 120.15}, MediaSubtype::Panorama, true, 300, 40),
      asset("shot.png", localTime(5, 10), Coordinate{31.2, 121.4}, MediaSubtype::Screenshot),
      asset("nofix.jpg", localTime(6, 10), Coordinate{0.00005, -0.00009}),
      asset("nowhere.jpg", localTime(7, 10), std::nullopt),
      asset("nearzero.jpg", localTime(2, 10), Coordinate{0.0002, 0}),
      asset("edge.jpg", localTime(2, 11), Coordinate{0.0001, -0.0001}),  // at most 0.0001 each: no fix
  });
  ASSERT_EQ(ids.size(), 7);

  const std::vector<MapPhotoPoint> points = await(library.fetchGeotaggedPoints());
  // Of seven assets, days 7 and 6 and the 11:00 one on day 2 lack a usable position, and the day 5
  // screenshot is left out although it has one. That leaves day 4, day 3 and day 2 at 10:00, in
  // that order.
  ASSERT_EQ(points.size(), 3);
  const MapPhotoPoint& pano = points[0];
  EXPECT_EQ(pano.filePath, "phasset://" + ids[1]);
  EXPECT_EQ(pano.fileName, "系统相册 · 05.04 18:30");
  EXPECT_EQ(pano.captureTime, "2024-05-04 18:30:00");
  EXPECT_EQ(pano.captureDate, localTime(4, 18, 30));
  EXPECT_EQ(pano.cameraModel, "系统相册");
  EXPECT_EQ(pano.sourceVolume, "系统相册");
  EXPECT_EQ(pano.semanticCategory, "全景与风光");
  // The panorama differs from the plain photo below in subtype, favorite flag and size; only the
  // combined scores, 26 against 12, are pinned here.
  EXPECT_EQ(pano.sharpnessScore, 26.0);
  EXPECT_EQ(pano.width, 300);
  EXPECT_EQ(pano.height, 40);
  EXPECT_DOUBLE_EQ(pano.latitude, 30.25);
  EXPECT_EQ(points[1].filePath, "phasset://" + ids[0]);
  EXPECT_EQ(points[1].semanticCategory, "风光与纪实");
  EXPECT_EQ(points[1].sharpnessScore, 12.0);
  EXPECT_EQ(points[2].filePath, "phasset://" + ids[5]);  // 0.0002° from zero is a place

  // The limit counts the newest items read, not the points kept: days 7, 6 and 5 give none.
  EXPECT_TRUE(await(library.fetchGeotaggedPoints(3)).empty());
  // A fourth item read reaches the day 4 panorama, the first that yields a point.
  EXPECT_EQ(maptest::names(await(library.fetchGeotaggedPoints(4))), QStringList{"系统相册 · 05.04 18:30"});
}

TEST_F(SystemMapPhotoLibraryTest, WithoutAccessNothingIsRead) {
  add({asset("IMG_1.JPG", localTime(3, 9), Coordinate{31.2, 121.4})});
  for (const AuthorizationStatus status : {AuthorizationStatus::Denied, AuthorizationStatus::NotDetermined}) {
    grant(status);
    EXPECT_TRUE(await(library.fetchGeotaggedPoints()).empty());
    // The two calls refuse differently: the fetch above gives just an empty list, while this one
    // gives no payload and an error with a message.
    const PhotoLibraryLocationResult result = await(library.buildLocationPayload({}));
    EXPECT_FALSE(result.payload);
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->localizedDescription(), "没有系统相册访问权限");
  }
  // Limited counts as access, and the photo added before the loop shows up again, so the earlier
  // empty results came from the grant and not from missing data.
  grant(AuthorizationStatus::Limited);
  EXPECT_EQ(await(library.fetchGeotaggedPoints()).size(), 1);
}

TEST_F(SystemMapPhotoLibraryTest, LocationPayloadHasOnePointPerLocatedItem) {
  add({
      asset("IMG_0001.JPG", localTime(3, 23, 30), Coordinate{31.2, 121.4}, 0, false, 60, 40),
      asset("img_0001.jpg", localTime(3, 8), Coordinate{31.3, 121.5}, 0, false, 60, 40),  // same key and day
      asset("IMG_0001.JPG", localTime(4, 8), Coordinate{31.3, 121.5}, 0, false, 60, 40),  // another day
      asset("Shot.PNG", localTime(9, 0, 30), Coordinate{-33.9, 151.2}, MediaSubtype::Screenshot, false, 40, 60),
      asset("zero.jpg", localTime(5, 8), Coordinate{0.0000005, 0.0000009}),
      asset("nowhere.jpg", localTime(5, 8), std::nullopt),
  });
  // Starts at -1 so that a callback that never ran can't be mistaken for a report of 0.
  std::atomic<qint64> lastReport = -1;
  const PhotoLibraryLocationResult result = await(library.buildLocationPayload([&](qint64 n) { lastReport = n; }));
  ASSERT_TRUE(result.payload);
  EXPECT_FALSE(result.error);
  const std::vector<ApplePhotoLocationPoint>& points = result.payload->points;
  // Six items give three points: the two near or without a position drop out, and the first two
  // merge because their lowercased name, size and local day agree, even though their coordinates
  // differ.
  ASSERT_EQ(points.size(), 3);
  // Points are looked up by key and date, so this test doesn't depend on their order.
  std::vector<std::pair<QString, QString>> keys;
  for (const auto& p : points) keys.emplace_back(p.key, p.date);
  EXPECT_NE(std::find(keys.begin(), keys.end(), std::pair<QString, QString>("img_0001.jpg|60|40", "2024-05-03")),
            keys.end());
  EXPECT_NE(std::find(keys.begin(), keys.end(), std::pair<QString, QString>("img_0001.jpg|60|40", "2024-05-04")),
            keys.end());
  const auto screenshot = std::find_if(points.begin(), points.end(), [](const auto& p) { return p.fileName == "shot.png"; });
  ASSERT_NE(screenshot, points.end());
  EXPECT_EQ(screenshot->key, "shot.png|40|60");
  // Taken at 00:30 local time, so in a zone east of UTC a day computed from the stored UTC time
  // would come out as May 8.
  EXPECT_EQ(screenshot->date, "2024-05-09");  // local day, screenshots included
  EXPECT_DOUBLE_EQ(screenshot->latitude, -33.9);
  EXPECT_EQ(lastReport, 6);  // the final report counts every item read
}

// Progress counts positions in the walk, told after a point was kept there: a long run of
// unlocated items says nothing until a located one comes, then the walk's length at its end.
TEST_F(SystemMapPhotoLibraryTest, LocationProgressFollowsThePointsKept) {
  std::vector<AssetCreation> creations;
  for (int i = 0; i < 620; ++i) {
    // Both located assets share date and place but differ in name, so they have separate keys and
    // both stay as points.
    const bool located = i == 3 || i == 610;
    creations.push_back(asset(QStringLiteral("IMG_%1.JPG").arg(i), localTime(3, 9),
                              located ? std::optional<Coordinate>(Coordinate{31.2, 121.4}) : std::nullopt));
  }
  ASSERT_EQ(add(std::move(creations)).size(), 620);
  std::vector<qint64> reports;
  const PhotoLibraryLocationResult result = await(library.buildLocationPayload([&](qint64 n) { reports.push_back(n); }));
  ASSERT_TRUE(result.payload);
  EXPECT_EQ(result.payload->points.size(), 2u);
  // The point at index 3 brings no report of its own. The one at index 610 reports 610, its
  // zero-based position, and the last value is the full count of 620.
  EXPECT_EQ(reports, (std::vector<qint64>{610, 620}));
}

}  // namespace
