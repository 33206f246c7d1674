#include "map/NativeMapStore.h"
#include "map/SystemMapPhotoLibrary.h"

#include "photolib/AccessStore.h"
#include "photolibrary/LocalSystemPhotoLibrary.h"

#include "MapServiceFixture.h"

#include <QFileInfo>
#include <QLocale>
#include <QSignalSpy>

namespace {

using namespace std::chrono_literals;

// The map store against a real orvane-core, the way the application runs it.
using NativeMapStoreEndToEndTest = MapServiceFixture;

TEST_F(NativeMapStoreEndToEndTest, PositionsNotYetReadAreReadThenThePhotosAppear) {
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  // Two days of a walk geotagged into sidecars, which the scan does not read.
  constexpr int kPhotos = 300;
  for (int i = 0; i < kPhotos; ++i) {
    const QString name = QStringLiteral("Walk/DSC%1").arg(i, 4, 10, QLatin1Char('0'));
    const QString time = QStringLiteral("2024:05:%1 %2:%3:00")
                             .arg(i < kPhotos / 2 ? "01" : "02")
                             .arg(8 + (i % 150) / 20, 2, 10, QLatin1Char('0'))
                             .arg((i % 20) * 3, 2, 10, QLatin1Char('0'));
    photo(name + ".jpg", time);
    ASSERT_TRUE(fixtures::writeFile(path(name + ".xmp"), fixtures::xmpPosition(kShanghai[0] + i * 1e-4, kShanghai[1])));
  }
  scan();

  NativeMapStore store(service.baseUrl());
  QSignalSpy published(&store, &NativeMapStore::photoSnapshotChanged);
  await(store.load());
  EXPECT_EQ(store.stats().totalPhotos, kPhotos);
  EXPECT_EQ(store.stats().pending, kPhotos);
  EXPECT_TRUE(store.points().empty());

  // The store starts the reading on its own and follows it to the end.
  ASSERT_TRUE(runUntil([&] { return store.points().size() == kPhotos; }, 60s)) << store.progressLabel().toStdString();
  EXPECT_TRUE(store.backfillStarted());
  ASSERT_TRUE(store.stats().gpsIndex);
  EXPECT_EQ(store.stats().gpsIndex->found, kPhotos);
  EXPECT_EQ(store.progressLabel(), "读取 GPS 300 / 300");
  EXPECT_EQ(store.progress(), 1);
  EXPECT_FALSE(store.errorMessage());
  ASSERT_EQ(store.days().size(), 2u);
  EXPECT_EQ(store.days()[0].id, "2024-05-02");
  EXPECT_EQ(store.days()[0].count(), kPhotos / 2);
  EXPECT_EQ(store.trips().size(), 2u);  // the night between the days is longer than 6 hours
  EXPECT_EQ(store.archive().tripCount, 1);
  EXPECT_EQ(store.archive().trips[0].start, "2024-05-01");

  // A refresh finds nothing to read and runs the AI reading of the located photos.
  const QUuid revision = store.indexRevision();
  await(store.refresh());
  EXPECT_EQ(store.stats().aiPending, 0);
  EXPECT_EQ(store.stats().mapAi->found, kPhotos);
  EXPECT_EQ(store.aiProgressLabel(), "AI 读图 300 / 300");
  // A reading that ended before the store looked again reloads nothing by itself.
  await(store.reloadAfterGPSWrite());
  EXPECT_NE(store.indexRevision(), revision);
  for (const MapPhotoPoint& p : store.points()) {
    ASSERT_TRUE(p.sharpnessScore);
    ASSERT_NE(p.semanticCategory, "未分类");
  }
  // Reloading the same library republishes nothing.
  const auto publications = published.count();
  EXPECT_FALSE(await(store.fetchPhotos()));
  EXPECT_EQ(published.count(), publications);
}

// The whole import: the system photo library's items, the store's payload, the service's
// matching by name, size and day, and the map reloaded with the positions.
TEST_F(NativeMapStoreEndToEndTest, PhotoLibraryLocationsReachLocalPhotosWithoutOne) {
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  photo("Lib/IMG_0001.JPG", QStringLiteral("2024:05:01 09:00:00"));
  photo("Lib/IMG_0002.JPG", QStringLiteral("2024:05:01 10:00:00"));
  photo("Lib/IMG_0003.JPG", QStringLiteral("2024:05:02 10:00:00"), kShanghai);
  scan();

  photolib::PhotoLibrary::Options options;
  options.path = tmp.path() + "/Photos Library.photoslibrary";
  options.accessFile = tmp.path() + "/access.json";
  ASSERT_TRUE(photolib::AccessStore(options.accessFile)
                  .setGrant(photolib::PhotoLibrary::kApplicationId, {photolib::AuthorizationStatus::Authorized, {}}));
  LocalSystemPhotoLibrary system(options);
  photolib::ChangeSet changes;
  const auto item = [&](const QString& name, int hour, double latitude) {
    photolib::AssetCreation made;
    made.resources.push_back({photolib::ResourceType::Photo, path(name), {}});
    made.creationDate = QDateTime(QDate(2024, 5, 1), QTime(hour, 0), Qt::LocalTime).toUTC();
    made.location = photolib::Coordinate{latitude, kKyoto[1]};
    changes.creations.push_back(made);
  };
  item("Lib/IMG_0001.JPG", 9, kKyoto[0]);   // the same photo, kept in the library with its place
  item("Lib/IMG_0003.JPG", 10, kBeijing[0]);  // another day: the local one keeps its own
  ASSERT_TRUE(system.performChangesAndWait(changes).ok());

  SystemMapPhotoLibrary library(system);
  NativeMapStore store(service.baseUrl(), Clock::system(), library);
  await(store.importAppleLocations());
  EXPECT_FALSE(store.appleLocationError());
  EXPECT_EQ(store.appleLocationStatus(), "系统相册找到 2 个坐标，补上 1 张 · 还剩 1 张没有坐标");
  EXPECT_FALSE(store.isImportingAppleLocations());

  // The library's copy of IMG_0001 now lies where the local photo does, at the same time:
  // one pin. The other library item shows as a library point of its own.
  QStringList paths;
  for (const MapPhotoPoint& p : store.points()) {
    paths << (p.filePath.startsWith("phasset://") ? QStringLiteral("library") : QFileInfo(p.filePath).fileName());
  }
  EXPECT_EQ(paths, (QStringList{"IMG_0003.JPG", "library", "IMG_0001.JPG"}));
  const auto local = std::find_if(store.points().begin(), store.points().end(),
                                  [](const MapPhotoPoint& p) { return p.fileName == "IMG_0001.JPG"; });
  ASSERT_NE(local, store.points().end());
  EXPECT_NEAR(local->latitude, kKyoto[0], 1e-6);
}

}  // namespace

namespace {

// The system photo library of a test, with the application's access set as given.
struct TestSystemLibrary {
  photolib::PhotoLibrary::Options options;
  std::unique_ptr<LocalSystemPhotoLibrary> system;
  TestSystemLibrary(const QString& folder, photolib::AuthorizationStatus access) {
    options.path = folder + "/Photos Library.photoslibrary";
    options.accessFile = folder + "/access.json";
    EXPECT_TRUE(photolib::AccessStore(options.accessFile).setGrant(photolib::PhotoLibrary::kApplicationId, {access, {}}));
    system = std::make_unique<LocalSystemPhotoLibrary>(options);
  }
};

}  // namespace

// Located items only the system photo library holds come onto the map as "phasset://" pins and,
// on days no trip of the service covers, as a trip of their own; a copy of a local photo does not.
TEST_F(NativeMapStoreEndToEndTest, LocatedLibraryItemsBecomePinsAndATripOfTheirOwn) {
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  photo("Lib/IMG_0001.JPG", QStringLiteral("2024:05:02 09:00:00"), kShanghai);
  photo("Lib/IMG_0002.JPG", QStringLiteral("2024:05:02 11:00:00"), kShanghai);
  scan();

  TestSystemLibrary granted(tmp.path() + "/granted", photolib::AuthorizationStatus::Authorized);
  photolib::ChangeSet changes;
  const auto item = [&](int n, QDate day, int hour, const double* where) {
    const QString file = tmp.path() + QStringLiteral("/Elsewhere/K%1.jpg").arg(n);
    ASSERT_TRUE(fixtures::writeJpeg(file, 64, 48));
    photolib::AssetCreation made;
    made.resources.push_back({photolib::ResourceType::Photo, file, {}});
    made.creationDate = QDateTime(day, QTime(hour, 0), Qt::LocalTime).toUTC();
    made.location = photolib::Coordinate{where[0] + n * 1e-3, where[1]};
    changes.creations.push_back(made);
  };
  for (int n = 0; n < 3; ++n) item(n, QDate(2024, 4, 6), 9 + n, kKyoto);
  for (int n = 3; n < 6; ++n) item(n, QDate(2024, 4, 7), 9 + n, kKyoto);
  // The library's copy of IMG_0001: the same moment in the same place.
  photolib::AssetCreation copy;
  copy.resources.push_back({photolib::ResourceType::Photo, path("Lib/IMG_0001.JPG"), {}});
  copy.creationDate = QDateTime(QDate(2024, 5, 2), QTime(9, 0), Qt::LocalTime).toUTC();
  copy.location = photolib::Coordinate{kShanghai[0], kShanghai[1]};
  changes.creations.push_back(copy);
  ASSERT_TRUE(granted.system->performChangesAndWait(changes).ok());

  SystemMapPhotoLibrary library(*granted.system);
  NativeMapStore store(service.baseUrl(), Clock::system(), library);
  await(store.load());
  EXPECT_FALSE(store.errorMessage());
  qsizetype pins = 0;
  for (const MapPhotoPoint& p : store.points()) pins += p.filePath.startsWith("phasset://") ? 1 : 0;
  EXPECT_EQ(pins, 6);
  EXPECT_EQ(store.points().size(), 8u);
  QStringList days;
  for (const MapDay& d : store.days()) days << d.id;
  EXPECT_EQ(days, (QStringList{"2024-05-02", "2024-04-07", "2024-04-06"}));
  const auto& trips = store.archive().trips;
  const auto own = std::find_if(trips.begin(), trips.end(), [](const MapTripArchiveTrip& t) { return t.id.startsWith("icloud-trip-"); });
  ASSERT_NE(own, trips.end());
  EXPECT_EQ(own->id, "icloud-trip-2024-04-06-0");
  EXPECT_EQ(own->dayCount, 2);
  EXPECT_EQ(own->photoCount, 6);
  EXPECT_EQ(own->title, QString::fromUtf8("04.06–04.07"));
  EXPECT_EQ(store.archive().tripCount, qint64(trips.size()));

  // A library the user keeps to themselves: the service's photos alone, and no error.
  TestSystemLibrary denied(tmp.path() + "/denied", photolib::AuthorizationStatus::Denied);
  SystemMapPhotoLibrary closed(*denied.system);
  NativeMapStore alone(service.baseUrl(), Clock::system(), closed);
  await(alone.load());
  EXPECT_FALSE(alone.errorMessage());
  EXPECT_EQ(alone.points().size(), 2u);
  for (const MapTripArchiveTrip& t : alone.archive().trips) EXPECT_FALSE(t.id.startsWith("icloud-trip-"));
}
