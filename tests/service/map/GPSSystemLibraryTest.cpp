#include "map/MapGPSActionControls.h"
#include "map/MapGPSAssistStore.h"
#include "map/MapGPSClusterCard.h"
#include "map/MapGPSQuickLookSheet.h"
#include "map/MapGPSSystemLibrarySource.h"
#include "photolib/AccessStore.h"
#include "map/MapGPSCircleButton.h"
#include "photolibrary/LocalSystemPhotoLibrary.h"

#include "MapServiceFixture.h"

#include <QCheckBox>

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

  await(store.load(MapGPSSource::system));
  ASSERT_FALSE(store.clusters().empty()) << store.statusMessage().toStdString();
  ASSERT_EQ(store.clusters().size(), 1u);
  const MissingGPSCluster cluster = store.clusters()[0];
  EXPECT_TRUE(cluster.id.startsWith("library-2024-05-02"));
  EXPECT_EQ(cluster.photoCount, 2);
  EXPECT_EQ(cluster.confidence, "medium");  // anchors 1.4 km apart
  ASSERT_TRUE(cluster.prevAnchor && cluster.nextAnchor);
  EXPECT_EQ(cluster.source, MapGPSSource::system);
  EXPECT_EQ(cluster.cameraModel, "系统相册照片");
  ASSERT_EQ(cluster.photos.size(), 2u);
  EXPECT_EQ(cluster.photos[1].fileName, "系统相册 #2");
  EXPECT_EQ(cluster.prevAnchor->fileName, "前序锚点");
  EXPECT_FALSE(cluster.sourceLocationSummary());

  // Film scans and the files' options belong to local clusters: none here.
  store.importFilmScans({path("Other/x.jpg")});
  EXPECT_EQ(store.clusters()[0].photoCount, 2);
  MapGPSActionControls controls(store);
  controls.show();
  EXPECT_FALSE(controls.exifOption()->isVisible());
  MapGPSClusterCard card(cluster);
  card.resize(340, 400);
  card.setOpen(true);
  EXPECT_TRUE(card.filmRect().isEmpty());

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

// A group of the library larger than a card's grid comes whole: every photo listed, as many as
// the card counts, to expand and to step through.
TEST_F(GPSSystemLibraryTest, ALibraryClusterCarriesEveryPhotoOfItsGroup) {
  grant(AuthorizationStatus::Authorized);
  LocalSystemPhotoLibrary library(options);
  ChangeSet changes;
  changes.creations = {still("p.jpg", "2024-05-02 08:55:00", Coordinate{31.2304, 121.4737})};
  for (int i = 0; i < 75; ++i) {
    changes.creations.push_back(
        still(QString("m%1.jpg").arg(i), QTime(9, 0).addSecs(60 * i).toString("'2024-05-02 'HH:mm:ss")));
  }
  ASSERT_TRUE(library.performChangesAndWait(changes).ok());
  MapGPSAssistStore store(service.baseUrl());
  store.setSystemLibrary(library);
  await(store.load(MapGPSSource::system));
  ASSERT_EQ(store.clusters().size(), 1u) << store.statusMessage().toStdString();
  const MissingGPSCluster& cluster = store.clusters()[0];
  EXPECT_EQ(cluster.photoCount, 75);
  ASSERT_EQ(cluster.photos.size(), 75u);
  EXPECT_EQ(cluster.photos.back().fileName, "系统相册 #75");
  EXPECT_EQ(cluster.assetIDs().size(), 75);
  MapGPSClusterCard card(cluster);
  card.resize(340, 600);
  card.setOpen(true);
  EXPECT_FALSE(card.expandRect().isEmpty()) << "展开全部 75 张";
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

// Opening the studio on a day the local folders do not list: the system photo library's day
// when it has one, else the day the load chose, with a notice.
TEST_F(GPSSystemLibraryTest, OpeningOnADayFallsBackToTheLibraryThenToTheNearestDay) {
  grant(AuthorizationStatus::Authorized);
  LocalSystemPhotoLibrary library(options);
  ChangeSet changes;
  changes.creations = {still("a.jpg", "2024-05-02 09:00:00", Coordinate{31.2304, 121.4737}),
                       still("b.jpg", "2024-05-02 09:10:00"), still("c.jpg", "2024-03-03 10:00:00")};
  ASSERT_TRUE(library.performChangesAndWait(changes).ok());
  photo("Other/x.jpg", QStringLiteral("2024:04:01 15:00:00"));
  scan();
  MapGPSAssistStore store(service.baseUrl());
  store.setSystemLibrary(library);

  await(store.openForPreferredDay("2024-04-01"));
  EXPECT_EQ(store.source(), MapGPSSource::local);
  EXPECT_EQ(store.selectedDate(), "2024-04-01");
  EXPECT_FALSE(store.selectedClusterID().isEmpty());

  await(store.openForPreferredDay("2024-05-02"));
  EXPECT_EQ(store.source(), MapGPSSource::system);
  EXPECT_EQ(store.selectedDate(), "2024-05-02");
  EXPECT_TRUE(store.selectedClusterID().startsWith("library-2024-05-02")) << store.selectedClusterID().toStdString();
  EXPECT_TRUE(store.statusMessage().isEmpty());
  const auto lone = std::find_if(store.clusters().begin(), store.clusters().end(), [](const auto& c) { return c.date == "2024-03-03"; });
  ASSERT_NE(lone, store.clusters().end());
  EXPECT_EQ(lone->reason, "系统相册当天暂无定位锚点，可在地图点击或搜索地点");

  await(store.openForPreferredDay("2024-06-30"));
  EXPECT_EQ(store.source(), MapGPSSource::local);
  EXPECT_EQ(store.selectedDate(), "2024-04-01");
  EXPECT_EQ(store.statusMessage(), "当前选中日（2024-06-30）照片均已有定位 · 已为您展示最近待补日期");

  // Without access the library is not asked (no prompt): the notice alone.
  grant(AuthorizationStatus::Denied);
  LocalSystemPhotoLibrary denied(options);
  store.setSystemLibrary(denied);
  await(store.openForPreferredDay("2024-05-02"));
  EXPECT_EQ(store.source(), MapGPSSource::local);
  EXPECT_EQ(store.statusMessage(), "当前选中日（2024-05-02）照片均已有定位 · 已为您展示最近待补日期");
}

// Quick look asks for a system photo library photo by its asset id, not as a file.
TEST_F(GPSSystemLibraryTest, QuickLookShowsALibraryPhotoByItsAssetId) {
  // The program's own library, for this test alone: access is taken back at its end, so the
  // other tests' badges count no photo of it.
  struct Granted {
    Granted() { AccessStore(PhotoLibrary::defaultOptions().accessFile).setGrant(PhotoLibrary::kApplicationId, {AuthorizationStatus::Authorized, {}}); }
    ~Granted() { AccessStore(PhotoLibrary::defaultOptions().accessFile).setGrant(PhotoLibrary::kApplicationId, {AuthorizationStatus::Denied, {}}); }
  } granted;
  ChangeSet changes;
  changes.creations = {still("q.jpg", "2019-01-01 09:10:00")};
  const auto made = SystemPhotoLibrary::shared().performChangesAndWait(changes);
  ASSERT_TRUE(made.ok());
  const QString id = made.value().front();
  MapGPSQuickLookSheet sheet(service.baseUrl());
  sheet.show({MissingGPSPhotoItem{"phasset://" + id, "系统相册 #1", "2019-01-01 09:10:00", "系统相册照片"}}, "phasset://" + id);
  ASSERT_TRUE(runUntil([&] { return sheet.hasImage() || sheet.loadFailed(); }));
  EXPECT_TRUE(sheet.hasImage());
  EXPECT_EQ(sheet.infoText(), "2019-01-01 09:10:00  ·  系统相册照片  ·  第 1/1 张");
  EXPECT_FALSE(sheet.previousButton()->isVisible()) << "one photo: nothing to step to";
  sheet.hide();
}

}  // namespace
