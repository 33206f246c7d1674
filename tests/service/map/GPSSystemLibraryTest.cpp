#include "map/MapGPSAssistStore.h"
#include "map/MapGPSSystemLibrarySource.h"
#include "photolib/AccessStore.h"
#include "photolibrary/LocalSystemPhotoLibrary.h"

#include "MapServiceFixture.h"

namespace {

using namespace photolib;
using namespace std::chrono_literals;

class GPSSystemLibraryTest : public MapServiceFixture {
 protected:
  void SetUp() override {
    MapServiceFixture::SetUp();
    options.path = tmp.filePath("Photos Library.photoslibrary");
    options.accessFile = tmp.filePath("access.json");
  }
  void grant(AuthorizationStatus status) {
    ASSERT_TRUE(AccessStore(options.accessFile).setGrant(PhotoLibrary::kApplicationId, {status, {}}));
  }
  // A still taken at a local time ("yyyy-MM-dd HH:mm:ss"), at a place when given.
  AssetCreation still(const QString& name, const QString& time, std::optional<Coordinate> where = std::nullopt) {
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    const QString file = tmp.filePath(name);
    EXPECT_TRUE(image.save(file, "JPEG"));
    AssetCreation c{{{ResourceType::Photo, file, {}}}};
    c.creationDate = QDateTime::fromString(time, "yyyy-MM-dd HH:mm:ss").toUTC();
    c.location = where;
    return c;
  }
  PhotoLibrary::Options options;
};

// "系统相册": the library's stills without a place in day clusters between its located ones,
// the position written into the library, and the map's badge counting both sources.
TEST_F(GPSSystemLibraryTest, ClustersOfTheLibraryAreWrittenThereAndCountedInTheBadge) {
  grant(AuthorizationStatus::Authorized);
  LocalSystemPhotoLibrary library(options);
  ChangeSet changes;
  changes.creations = {still("a.jpg", "2024-05-02 09:00:00", Coordinate{31.2304, 121.4737}),
                       still("b.jpg", "2024-05-02 09:10:00"), still("c.jpg", "2024-05-02 09:15:00"),
                       still("d.jpg", "2024-05-02 09:30:00", Coordinate{31.2404, 121.4837})};
  auto screenshot = still("e.png", "2024-05-02 09:12:00");
  screenshot.mediaSubtypes = MediaSubtype::Screenshot;
  changes.creations.push_back(screenshot);
  const auto made = library.performChangesAndWait(changes);
  ASSERT_TRUE(made.ok());
  // The local library has one photo without GPS on another day.
  photo("Other/x.jpg", QStringLiteral("2024:04:01 15:00:00"));
  scan();

  MapGPSAssistStore store(service.baseUrl());
  store.setSystemLibrary(library);
  await(store.silentPrefetchMissingSummary());
  EXPECT_EQ(store.totalMissingAllSources(), 3) << "one local photo and two of the library (no screenshot)";
  EXPECT_EQ(store.missingBadgeText("2024-05-02"), "当天 2 张待补 GPS");

  store.setSource(MapGPSAssistStore::Source::system);
  ASSERT_TRUE(runUntil([&] { return !store.isLoading() && !store.clusters().empty(); })) << store.statusMessage().toStdString();
  ASSERT_EQ(store.clusters().size(), 1u);
  const MissingGPSCluster cluster = store.clusters()[0];
  EXPECT_TRUE(cluster.id.startsWith("library-2024-05-02"));
  EXPECT_EQ(cluster.photoCount, 2);
  EXPECT_EQ(cluster.confidence, "medium");  // anchors 1.4 km apart
  ASSERT_TRUE(cluster.prevAnchor && cluster.nextAnchor);

  store.selectCluster(cluster.id);
  store.pickCoordinateOnMap({31.235, 121.478});
  ASSERT_TRUE(await(store.writeSelectedPhotos()));
  EXPECT_EQ(store.statusMessage(), "已写入系统相册照片位置（2 张）✓");
  EXPECT_TRUE(store.clusters().empty());
  LocalSystemPhotoLibrary reopened(options);
  int placed = 0;
  for (const Asset& a : reopened.fetchAssets(FetchOptions{})) {
    placed += a.location && std::abs(a.location->latitude - 31.235) < 1e-9;
  }
  EXPECT_EQ(placed, 2) << "the library keeps the written position";

  // Without access: nothing is listed and the write is refused, no prompt from the badge.
  grant(AuthorizationStatus::Denied);
  LocalSystemPhotoLibrary denied(options);
  EXPECT_FALSE(await(MapGPSSystemLibrarySource::scan(service.baseUrl(), denied, 140, false)));
  EXPECT_EQ(await(MapGPSSystemLibrarySource::write(denied, {made.value()[1]}, {1, 1})).message, "未授予系统相册读写权限");
}

// A local photo's clue: a located photo of the library taken three minutes later leads the
// candidates and becomes the position.
TEST_F(GPSSystemLibraryTest, ALibraryPhotoOfTheSameMomentIsTheFirstClue) {
  grant(AuthorizationStatus::Authorized);
  LocalSystemPhotoLibrary library(options);
  ChangeSet changes;
  changes.creations = {still("t.jpg", "2024-05-02 09:33:00", Coordinate{35.0116, 135.7681}),
                       still("far.jpg", "2024-05-02 11:00:00", Coordinate{39.9, 116.4})};
  ASSERT_TRUE(library.performChangesAndWait(changes).ok());
  photo("Day/a.jpg", QStringLiteral("2024:05:02 09:00:00"), kShanghai);
  photo("Day/b.jpg", QStringLiteral("2024:05:02 09:30:00"));
  scan();

  MapGPSAssistStore store(service.baseUrl());
  store.setSystemLibrary(library);
  MapGPSAssistStore::ClueAnalysers none;
  none.load = [](QString) -> QCoro::Task<QImage> { co_return QImage(); };
  none.distance = [](const QImage&, const QImage&) { return std::optional<float>(); };
  none.read = [](QImage, QString) -> QCoro::Task<std::pair<QStringList, QStringList>> { co_return {}; };
  none.findSign = [](QString, MapCoordinate) -> QCoro::Task<std::optional<GPSGlobalPlaceResult>> { co_return std::nullopt; };
  store.setClueAnalysers(none);
  await(store.load());
  ASSERT_EQ(store.visibleClusters().size(), 1u);
  store.selectCluster(store.visibleClusters()[0].id);
  ASSERT_TRUE(runUntil([&] { return store.aiAnalysis().has_value() && !store.isAnalyzingAI(); }, 20s));
  const auto& candidates = store.aiAnalysis()->candidates;
  ASSERT_FALSE(candidates.empty());
  EXPECT_EQ(candidates[0].sourceLabel, "系统相册同刻");
  EXPECT_EQ(candidates[0].subtitle, "检测到系统相册同刻定位（相隔 3 分钟）");
  EXPECT_EQ(candidates[0].title, "京都");
  EXPECT_EQ(store.pickedCoordinate(), (MapCoordinate{35.0116, 135.7681}));
}

}  // namespace
