/*
 * Runs the whole studio sheet against fake asset services: building the poster, walking to stops,
 * camera gestures, springs and PNG export. A one-day map goes into the sheet, which asks the fakes
 * for names, a base map, landmarks, pictures and clues and gathers the results in its state, where
 * the tests read them. The fakes count their calls in a shared record that also holds the switches
 * for delays and failures. Work goes on over the event loop, so a test first waits for the build
 * and then waits for a condition after each action. Switches that shape the first pass must be set
 * before the sheet is shown.
 */
#include "mapstudio/IllustratedCityMemoryMapView.h"
#include "mapstudio/IllustratedMapPainter.h"
#include "mapstudio/MapHandDrawnStudioSheet.h"
#include "mapstudio/StudioPosterExport.h"
#include "mapstudio/StudioWalkerController.h"

#include "core/OutsideSources.h"
#include "core/Settings.h"

#include "EventLoop.h"
#include "Settle.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QThread>
#include <QTemporaryDir>

#include <qcoro/qcorotimer.h>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

using namespace std::chrono_literals;

namespace {

// About 111.19 km for one degree of latitude. The day builder divides by it and the fake geocoder
// multiplies by it, so both must use the same value.
constexpr double kKmPerDegree = 12742.0 * 3.141592653589793 / 360.0;

// One day in Kyoto: stops 1 km apart northwards, each with a photo of its own.
MapDay kyotoDay(const QString& photoDir, int stops = 3) {
  MapDay day;
  day.id = QStringLiteral("2024-05-12");
  day.date = QDateTime(QDate(2024, 5, 12), QTime(0, 0));
  day.center = {35.0116, 135.7681};
  for (int i = 0; i < stops; ++i) {
    MapDayStop stop;
    stop.id = day.id + QStringLiteral("-stop-") + QString::number(i);
    // Stop i lies i km north of the first, which lets the fake geocoder recover i from the
    // latitude alone.
    stop.center = {35.0116 + i / kKmPerDegree, 135.7681};
    MapPhotoPoint photo;
    // No such file is written; the path only serves as a name, and the fake loader makes the
    // picture.
    photo.filePath = photoDir + QStringLiteral("/stop%1.jpg").arg(i);
    photo.fileName = QStringLiteral("stop%1.jpg").arg(i);
    photo.latitude = stop.center.latitude;
    photo.longitude = stop.center.longitude;
    stop.photos.push_back(photo);
    stop.bestPhoto = photo;
    // Start times are 09:00, 10:00, 11:00 and so on; the first of them shows up in the expected
    // memory sentence.
    stop.startDate = day.date->addSecs(9 * 3600 + i * 3600);
    day.photos.push_back(photo);
    day.stops.push_back(stop);
  }
  // Needs at least one stop, since front() on an empty list is undefined.
  day.bestPhoto = day.photos.front();
  return day;
}

// What the fake world was asked.
struct World {
  // Counts each attempt to read a file, including those that return a null image.
  int loads = 0;
  // Counted when a snapshot is asked for, while the next field is counted when it is finished. The
  // gap between the two tells a test that a pass is still under way.
  int snapshots = 0;
  int snapshotsDone = 0;
  bool holdSnapshots = false;  // snapshots asked for meanwhile wait until it is let go
  // One entry for each stylize call, so the size counts the repaints and the last entry tells
  // which mode the newest one used.
  std::vector<bool> stylizedNight;
  std::chrono::milliseconds snapshotDelay{0};
  bool unreadableFiles = false;  // RAW and the like: only the service's thumbnail has them
  int thumbnails = 0;
  bool noLandmarks = false;
  // Copied into each snapshot's attribution, from where it should reach the poster.
  QString credit;  // of the tile server the base map comes from; none: the offline map
};

// Builds services that answer from memory. The lambdas share ownership of the record, so it stays
// alive as long as any of them does. Captures of a coroutine lambda live in the lambda and not in
// the coroutine's frame, so the services must outlive a call that is still suspended.
StudioAssetServices fakeServices(std::shared_ptr<World> world) {
  StudioAssetServices s;
  s.reverseGeocode = [](MapCoordinate c) -> QCoro::Task<std::optional<StudioAssetServices::Placemark>> {
    StudioAssetServices::Placemark p;
    // Turns the latitude back into the stop's index: 1 km north gives 1 and the name 地点1. Rounding
    // absorbs the small error of the division and multiplication.
    const int index = int(std::lround((c.latitude - 35.0116) * kKmPerDegree));
    p.locality = QStringLiteral("地点%1").arg(index);
    p.isoCountryCode = QStringLiteral("JP");
    co_return p;
  };
  s.snapshot = [world](MapCoordinateRegion region, QSizeF size) -> QCoro::Task<StudioAssetServices::Snapshot> {
    ++world->snapshots;
    while (world->holdSnapshots) co_await QCoro::sleepFor(5ms);
    // The delay starts only after a hold has been let go, so a held snapshot still takes its full
    // time afterwards.
    if (world->snapshotDelay.count() > 0) co_await QCoro::sleepFor(world->snapshotDelay);
    ++world->snapshotsDone;
    StudioAssetServices::Snapshot shot;
    shot.image = QImage(size.toSize(), QImage::Format_ARGB32_Premultiplied);
    shot.image.fill(QColor(200, 220, 240));
    shot.size = size;
    shot.attribution = world->credit;
    // A plain linear projection: the region's centre falls in the middle of the image, and
    // latitude is subtracted the other way round because y grows downwards. Region and size are
    // captured by value, as the function is called after this coroutine has ended.
    shot.pointFor = [region, size](const MapCoordinate& c) {
      return QPointF((c.longitude - region.center.longitude) / region.longitudeDelta * size.width() + size.width() / 2,
                     (region.center.latitude - c.latitude) / region.latitudeDelta * size.height() + size.height() / 2);
    };
    co_return shot;
  };
  s.landmarks = [world](MapCoordinate center, double, MapRegionTheme, int) -> QCoro::Task<std::vector<OnlineDiscoveredLandmark>> {
    if (world->noLandmarks) co_return std::vector<OnlineDiscoveredLandmark>{};
    // The first landmark is close to the centre and has a name of twelve characters, which is long
    // enough to be shortened. The second lies ten degrees north, far outside the snapshot, so it
    // has to be dropped.
    co_return std::vector<OnlineDiscoveredLandmark>{
        {.name = QStringLiteral("一二三四五六七八九十甲乙"), .subtitle = QStringLiteral("寺院"),
         .latitude = center.latitude + 0.001, .longitude = center.longitude + 0.004, .source = QStringLiteral("Wikipedia")},
        {.name = QStringLiteral("远方"), .latitude = center.latitude + 10, .longitude = center.longitude,
         .source = QStringLiteral("Wikipedia")}};
  };
  s.thumbnail = [world](QString, int size) -> QCoro::Task<QImage> {
    ++world->thumbnails;
    QImage image(size, size, QImage::Format_RGB32);
    image.fill(Qt::gray);
    co_return image;
  };
  s.loadImage = [world](QString, int maxPixel) {
    // Counted before the failure switch is looked at, so an unreadable file still counts as one
    // attempt.
    ++world->loads;
    if (world->unreadableFiles) return QImage();
    QImage image(QSize(maxPixel, maxPixel * 2 / 3), QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    return image;
  };
  s.stylize = [world](QImage snapshot, MapRegionTheme, bool night, QString) {
    world->stylizedNight.push_back(night);
    // The picture comes back unchanged; only the call and its mode matter to the tests.
    return snapshot;
  };
  s.clues = [](QImage, QString) -> QCoro::Task<OnDeviceArtEngine::LandmarkClues> {
    // The same clues for each picture, so the memory sentences differ only in their time and photo
    // count.
    co_return OnDeviceArtEngine::LandmarkClues{
        .texts = {QStringLiteral("京都駅")}, .sceneTags = {}, .zhTags = {QStringLiteral("寺庙"), QStringLiteral("树木")}};
  };
  return s;
}

// Owns one sheet with its fake world and a folder for exported files. Members are destroyed in
// reverse order, so the sheet goes first while the record and the folder still exist.
struct Studio {
  QTemporaryDir dir;
  std::shared_ptr<World> world = std::make_shared<World>();
  std::unique_ptr<MapHandDrawnStudioSheet> sheet;

  explicit Studio(int stops = 3, std::chrono::milliseconds delay = 0ms, bool unreadable = false) {
    // Both switches are set before the sheet is created, so even its first request sees them.
    world->snapshotDelay = delay;
    world->unreadableFiles = unreadable;
    const MapDay day = kyotoDay(dir.path(), stops);
    sheet = std::make_unique<MapHandDrawnStudioSheet>(std::vector<MapDay>{day}, day, QHash<QString, QString>{}, nullptr,
                                                      fakeServices(world));
    // With reduced motion the springs jump to their end, which keeps the tests short. The spring
    // test turns this off again.
    sheet->setReduceMotionOverride(true);
  }
  bool built() {
    sheet->show();
    // The end of loading is not enough, because the memories are waited for separately. The fixed
    // 3 matches the default number of stops; a sheet with another number would never meet this
    // condition.
    return runUntil([&] { return !sheet->state().isLoadingMap && sheet->state().poster.stopAIMemories.size() == 3; });
  }
};

}  // namespace

// No landmarks on the poster: the side panel says why (the lookup is off, or it found nothing)
// instead of leaving the layer silently empty, and the loading card promises no online search.
TEST(MapHandDrawnStudioSheet, WithoutLandmarksThePanelSaysWhy) {
  Studio studio;
  // Set before the sheet is shown, so the only build already finds nothing.
  studio.world->noLandmarks = true;
  auto* title = studio.sheet->findChild<QLabel*>(QStringLiteral("studioLandmarkTitle"));
  ASSERT_TRUE(title);
  ASSERT_TRUE(studio.built());
  EXPECT_TRUE(studio.sheet->state().poster.landmarks.empty());
  EXPECT_TRUE(title->isVisibleTo(studio.sheet.get()));
  EXPECT_TRUE(title->text().contains(QStringLiteral("联网地标检索未开启"))) << title->text().toStdString();
  EXPECT_TRUE(title->text().contains(QStringLiteral("设置 › 联网服务")));

  // With the lookup switched on the panel must give its other reason, that nothing was found. The
  // base address points at this machine, so no public service is involved.
  Settings::shared().setValue(OutsideSources::kLandmarksSwitch, true);
  Settings::shared().setValue(OutsideSources::kEncyclopediaZhBase, QStringLiteral("http://127.0.0.1:9"));
  // Refreshes the panel from the settings without a new build.
  studio.sheet->stateChanged();
  // The settings are shared by the whole process, so they are removed at once to keep later tests
  // on the defaults. The title has taken its text by then, which is why it can be checked
  // afterwards.
  Settings::shared().remove(OutsideSources::kLandmarksSwitch);
  Settings::shared().remove(OutsideSources::kEncyclopediaZhBase);
  EXPECT_TRUE(title->text().contains(QStringLiteral("没有找到"))) << title->text().toStdString();
}

TEST(MapHandDrawnStudioSheet, BuildFillsThePosterFromTheDay) {
  Studio studio;
  // The identity ends in the day and the aspect, and it is already known before anything is
  // loaded.
  EXPECT_EQ(studio.sheet->assetTaskIdentity(), QStringLiteral("map-false-2024-05-12-landscape16x10"));
  ASSERT_TRUE(studio.built());
  const StudioSheetState& s = studio.sheet->state();
  EXPECT_EQ(s.regionISOCountryCode, QStringLiteral("JP"));
  EXPECT_EQ(s.regionCityHint, QStringLiteral("地点0"));
  // The snapshot is 1.4 times the canvas: 960 × 620 becomes 1344 × 868.
  EXPECT_TRUE(s.rawSnapshotCacheKey.endsWith(QStringLiteral("_1344x868")));
  const CityMapBlueprint bp = studio.sheet->cityBlueprint();
  EXPECT_EQ(bp.regionTheme, MapRegionTheme::JapanWashi);
  ASSERT_EQ(bp.stops.size(), 3u);
  EXPECT_EQ(bp.stops[1].label, QStringLiteral("地点1"));  // the placeholder got the gazetteer's name
  EXPECT_EQ(s.poster.stopScreenPoints.size(), 3);
  // Stops run north: each projected higher on the poster than the one before.
  EXPECT_GT(s.poster.stopScreenPoints.value(bp.stops[0].id).y(), s.poster.stopScreenPoints.value(bp.stops[2].id).y());
  ASSERT_EQ(s.poster.landmarks.size(), 1u);  // the far one falls outside the poster's window
  // Twelve characters become the first ten and an ellipsis.
  EXPECT_EQ(s.poster.landmarks[0].name, QStringLiteral("一二三四五六七八九十…"));
  const QPointF first = s.poster.stopScreenPoints.value(bp.stops[0].id);
  // The walker waits at the first stop. Stop points are kept from 0 to 1, so they are multiplied
  // by the landscape canvas to compare with its position.
  EXPECT_EQ(studio.sheet->walker().position(), QPointF(first.x() * 960, first.y() * 620));
  EXPECT_EQ(s.poster.stopImages.size(), 3);
  EXPECT_EQ(s.poster.stopAIMemories.value(bp.stops[0].id),
            QStringLiteral("端侧 Vision 记忆：09:00 漫步至此，镜头捕捉到寺庙、树木 · 画面印记「京都駅」（共 1 张实拍）。"));
}

TEST(MapHandDrawnStudioSheet, PhotosTheFileReaderCannotReadComeFromTheService) {
  Studio studio(3, 0ms, true);
  ASSERT_TRUE(studio.built());
  // One thumbnail for each stop, after one failed attempt to read each file.
  EXPECT_EQ(studio.world->thumbnails, 3);
  EXPECT_EQ(studio.sheet->state().poster.stopImages.size(), 3);
  EXPECT_EQ(studio.world->loads, 3);
}

TEST(MapHandDrawnStudioSheet, AspectSwitchRebuildsAndKeepsTheCardUntilTheNewPassEnds) {
  // The delay keeps the first pass busy long enough for the aspect to change in the middle of it.
  Studio studio(3, 100ms);
  studio.sheet->show();
  ASSERT_TRUE(runUntil([&] { return studio.world->snapshots == 1; }));
  // The first snapshot has already passed the hold and is only waiting out its delay, so this
  // stops the second one alone.
  studio.world->holdSnapshots = true;
  studio.sheet->setAspect(MapPosterAspect::Portrait3x4);
  EXPECT_EQ(studio.sheet->assetTaskIdentity(), QStringLiteral("map-false-2024-05-12-portrait3x4"));
  // The first pass ends while the second runs: the card stays.
  ASSERT_TRUE(runUntil([&] { return studio.world->snapshotsDone == 1; }));
  // Gives the sheet the chance to handle the outdated result before the card is checked; without
  // it the check could run too early to notice a card that was taken down.
  ASSERT_TRUE(runUntilIdle());
  EXPECT_EQ(studio.world->snapshots, 2);  // the second is under way
  EXPECT_TRUE(studio.sheet->state().isLoadingMap);
  studio.world->holdSnapshots = false;
  ASSERT_TRUE(runUntil([&] { return !studio.sheet->state().isLoadingMap; }));
  // The portrait canvas times 1.4: 720 × 960 becomes 1008 × 1344.
  EXPECT_TRUE(studio.sheet->state().rawSnapshotCacheKey.endsWith(QStringLiteral("_1008x1344")));
  const int loads = studio.world->loads;
  studio.sheet->setAspect(MapPosterAspect::Square1x1);
  // Waits for the third snapshot as well, so that the finished state of the pass before cannot end
  // the wait at once.
  ASSERT_TRUE(runUntil([&] { return studio.world->snapshots == 3 && !studio.sheet->state().isLoadingMap; }));
  EXPECT_EQ(studio.world->loads, loads);  // photos are kept across passes
}

TEST(MapHandDrawnStudioSheet, NightModeRepaintsTheKeptSnapshot) {
  Studio studio;
  studio.sheet->setNightMode(true);  // before any snapshot: only the flag
  EXPECT_TRUE(studio.world->stylizedNight.empty());
  studio.sheet->setNightMode(false);
  ASSERT_TRUE(studio.built());
  // The build has stylized the map already, so the repaint is counted from here.
  const size_t before = studio.world->stylizedNight.size();
  studio.sheet->setNightMode(true);
  ASSERT_TRUE(runUntil([&] { return studio.world->stylizedNight.size() == before + 1; }));
  EXPECT_TRUE(studio.world->stylizedNight.back());
  EXPECT_EQ(studio.world->snapshots, 1);  // no rebuild
}

TEST(MapHandDrawnStudioSheet, PinClickWalksThereThenOpensItsStop) {
  Studio studio;
  ASSERT_TRUE(studio.built());
  IllustratedCityMemoryMapView& view = studio.sheet->mapView();
  const CityMapBlueprint bp = studio.sheet->cityBlueprint();
  const QPointF unit = studio.sheet->state().poster.stopScreenPoints.value(bp.stops[1].id);
  const QPointF canvasPoint(unit.x() * 960, unit.y() * 620);
  // Runs flat and tilted, because a click has to be taken back through the stage's transform,
  // which has perspective only when tilted.
  for (bool tilted : {false, true}) {
    studio.sheet->state().poster.is3DMode = tilted;
    // The first round leaves its card open, and the wait below would otherwise end before the
    // walker has moved.
    studio.sheet->state().poster.selectedItem.reset();
    // Puts the walker away from the pin, so there is a way to go and the card cannot open at once.
    studio.sheet->walker().setInitialPosition(QPointF(40, 40));
    // Just above the pin's foot, where its picture stands.
    const QPointF click = view.widgetPointForStagePoint(canvasPoint + QPointF(0, -20));
    EXPECT_EQ(view.itemAt(click), bp.stops[1].id);
    view.tapAt(click);
    EXPECT_FALSE(studio.sheet->state().poster.selectedItem.has_value());  // opens on arrival
    ASSERT_TRUE(runUntil([&] { return studio.sheet->state().poster.selectedItem.has_value(); }));
    EXPECT_EQ(studio.sheet->state().poster.selectedItem->badge, QStringLiteral("漫步第 2 站"));
    // Compared exactly: on arrival the walker stands on the stop's own point, not merely close to
    // it.
    EXPECT_EQ(studio.sheet->walker().position(), canvasPoint);
  }
}

TEST(MapHandDrawnStudioSheet, StrollOpensEachStopAndTogglesOff) {
  Studio studio;
  ASSERT_TRUE(studio.built());
  // The first stop's card opens within this call, before the event loop runs again; the later ones
  // wait for the walk.
  studio.sheet->toggleFullRouteStroll();
  EXPECT_TRUE(studio.sheet->state().isStrollingAll);
  ASSERT_TRUE(studio.sheet->state().poster.selectedItem.has_value());
  EXPECT_EQ(studio.sheet->state().poster.selectedItem->badge, QStringLiteral("漫步第 1 站"));
  // The lambda reads the card without checking that there is one, so a stroll has to replace one
  // stop's card with the next and never clear it in between.
  ASSERT_TRUE(runUntil([&] { return studio.sheet->state().poster.selectedItem->badge == QStringLiteral("漫步第 2 站"); }));
  studio.sheet->toggleFullRouteStroll();
  EXPECT_FALSE(studio.sheet->state().isStrollingAll);
  EXPECT_FALSE(studio.sheet->walker().isDriving());
}

TEST(MapHandDrawnStudioSheet, ExportWritesTheTwiceSizedPosterAtomically) {
  Studio studio;
  ASSERT_TRUE(studio.built());
  struct Case {
    MapPosterAspect aspect;
    QSize pixels;
  } cases[] = {{MapPosterAspect::Landscape16x10, {1920, 1240}}, {MapPosterAspect::Square1x1, {1600, 1600}}};
  for (const Case& c : cases) {
    // Written straight into the state and not through setAspect, so no new pass starts and the
    // export works from the scene as it stands.
    studio.sheet->state().poster.aspect = c.aspect;
    const QString path = studio.dir.filePath(QStringLiteral("poster.png"));
    await(studio.sheet->exportTo(path));  // the second one replaces the first
    EXPECT_EQ(studio.sheet->state().statusBanner, QStringLiteral("已导出 2x 高清手绘地图 PNG ✓"));
    EXPECT_EQ(QImageReader(path).size(), c.pixels);
  }
  // Two exports to the same path leave a single PNG, so the second replaced the first and nothing
  // else ending in .png stayed behind.
  EXPECT_EQ(QDir(studio.dir.path()).entryList({QStringLiteral("*.png")}).size(), 1);
  // The folder does not exist, so the write fails; the failure must show in the banner.
  await(studio.sheet->exportTo(studio.dir.filePath(QStringLiteral("missing/poster.png"))));
  ASSERT_TRUE(studio.sheet->state().statusBanner.has_value());
  EXPECT_TRUE(studio.sheet->state().statusBanner->startsWith(QStringLiteral("保存失败：")));
}

// A base map painted from a tile server's tiles carries the server's credit on the poster, on
// screen and in the exported file, in the corner clear of the photo chips and the caption; one
// painted from the offline map carries none.
TEST(MapHandDrawnStudioSheet, APosterFromATileServersTilesCarriesItsCredit) {
  const QString credit = QStringLiteral("© Loopback 贡献者");
  Studio online;
  online.world->credit = credit;
  ASSERT_TRUE(online.built());
  // A copy, so later changes in the sheet cannot alter the scene the two pictures are compared
  // for.
  const PosterScene scene = online.sheet->state().poster;
  EXPECT_EQ(scene.mapCredit, credit);
  // Gives the places of the cards and texts in canvas points, not in pixels of the exported file.
  const IllustratedMapPainter::Chrome chrome = IllustratedMapPainter::layoutChrome(scene, false);
  ASSERT_FALSE(chrome.credit.isNull());
  ASSERT_FALSE(chrome.chips.empty());
  for (const auto& [index, chip] : chrome.chips) EXPECT_FALSE(chrome.credit.intersects(chip)) << index;
  EXPECT_FALSE(chrome.credit.intersects(chrome.caption));
  const QString path = online.dir.filePath(QStringLiteral("poster.png"));
  await(online.sheet->exportTo(path));
  // Both pictures are converted to one format, since images of different formats compare as
  // unequal even if they look alike.
  const QImage exported = QImageReader(path).read().convertToFormat(QImage::Format_ARGB32_Premultiplied);
  ASSERT_EQ(exported.size(), QSize(1920, 1240));
  // The same scene without its credit is drawn as a reference, so a difference inside the credit's
  // box can only come from the credit.
  PosterScene uncredited = scene;
  uncredited.mapCredit.clear();
  // The export has two pixels for each canvas point, so the box is doubled and then widened to
  // whole pixels.
  const QRect box = QRectF(chrome.credit.topLeft() * 2, chrome.credit.size() * 2).toAlignedRect();
  const QImage plain = IllustratedMapPainter::render(uncredited, 2).convertToFormat(QImage::Format_ARGB32_Premultiplied);
  EXPECT_NE(exported.copy(box), plain.copy(box)) << "the credit is in the file";
  EXPECT_EQ(exported.copy(0, 0, 400, 300), plain.copy(0, 0, 400, 300)) << "and nothing else changed";

  Studio offline;
  ASSERT_TRUE(offline.built());
  EXPECT_TRUE(offline.sheet->state().poster.mapCredit.isEmpty());
  EXPECT_TRUE(IllustratedMapPainter::layoutChrome(offline.sheet->state().poster, false).credit.isNull());
}

// The camera controls sit in the stage's bottom right corner, never over the poster (its photo
// chips and caption are at its bottom): a poster too tall for the room above them is shown
// smaller than its preview scale, one that fits keeps it.
TEST(MapHandDrawnStudioSheet, TheCameraControlsNeverLieOverThePoster) {
  Studio studio;
  // The sheet has to be shown for its layout to give the widgets real positions and sizes.
  studio.sheet->show();
  auto* controls = studio.sheet->findChild<QWidget*>(QStringLiteral("studioCameraControls"));
  ASSERT_TRUE(controls);
  IllustratedCityMemoryMapView& poster = studio.sheet->mapView();
  for (MapPosterAspect aspect : MapPosterAspects::kAll) {
    studio.sheet->setAspect(aspect);
    ASSERT_TRUE(runUntilIdle());
    // The poster and the controls may have different parents, so all three boxes are brought into
    // the sheet's coordinates before they are compared.
    const QRect posterBox(poster.mapTo(studio.sheet.get(), QPoint()), poster.size());
    const QRect controlsBox(controls->mapTo(studio.sheet.get(), QPoint()), controls->size());
    const QRect stage(poster.parentWidget()->mapTo(studio.sheet.get(), QPoint()), poster.parentWidget()->size());
    const std::string name = MapPosterAspects::rawValue(aspect).toStdString();
    EXPECT_FALSE(posterBox.intersects(controlsBox)) << name;
    EXPECT_TRUE(stage.contains(posterBox)) << name;
    EXPECT_TRUE(stage.contains(controlsBox)) << name;
    EXPECT_LE(poster.previewScale(), MapPosterAspects::previewScale(aspect)) << name;
    // The width must follow the scale really used, or the poster would be distorted or cut; one
    // pixel is allowed for rounding.
    EXPECT_NEAR(poster.width(), MapPosterAspects::canvasSize(aspect).width() * poster.previewScale(), 1) << name;
  }
  studio.sheet->setAspect(MapPosterAspect::Landscape16x10);
  ASSERT_TRUE(runUntilIdle());
  EXPECT_DOUBLE_EQ(poster.previewScale(), 0.78) << "room enough: the preview scale";
}

TEST(MapHandDrawnStudioSheet, ProposedNamesAndPlaceLabel) {
  EXPECT_EQ(StudioPosterExport::proposedFileName(QString()), QStringLiteral("Orvane-手绘回忆地图-旅途.png"));
  // The slash and the colon, which file names cannot hold everywhere, become hyphens, while the
  // space stays.
  EXPECT_EQ(StudioPosterExport::proposedFileName(QStringLiteral("京都 a/b:c")), QStringLiteral("Orvane-手绘回忆地图-京都 a-b-c.png"));
  Studio studio;
  EXPECT_EQ(studio.sheet->activePlaceLabel(), studio.sheet->cityBlueprint().title);
  // The name is stored under the day's id here, not under a stop's. It wins over the map's title
  // and loses its outer spaces and the dangling dot.
  studio.sheet->state().resolvedStopNames.insert(QStringLiteral("2024-05-12"), QStringLiteral("  祇園 · "));
  EXPECT_EQ(studio.sheet->activePlaceLabel(), QStringLiteral("祇園"));
}

TEST(StudioAssetPipeline, MemoryLinesAndNames) {
  using StudioAssetPipeline::memoryLine;
  // Without any clue the sentence is a general one, which leaves the time out even though it is
  // given.
  EXPECT_EQ(memoryLine({}, QStringLiteral("10:00"), 4), QStringLiteral("端侧 AI 记忆：在此驻足留下 4 次快门，定格旅途光影。"));
  // Only the first three tags are named, so 山 is left out, and an empty time is replaced by 在此处.
  EXPECT_EQ(memoryLine({.texts = {}, .sceneTags = {}, .zhTags = {"海", "桥", "云", "山"}}, QString(), 2),
            QStringLiteral("端侧 Vision 记忆：在此处，镜头捕捉到海、桥、云（共 2 张实拍）。"));
  // Eleven characters stay whole: cutting to ten and adding an ellipsis would save nothing.
  // Shortening starts at twelve.
  EXPECT_EQ(StudioAssetPipeline::shortLandmarkName(QStringLiteral("一二三四五六七八九十甲")), QStringLiteral("一二三四五六七八九十甲"));
  EXPECT_EQ(StudioAssetPipeline::localSearchQuery(MapRegionTheme::JapanWashi), QStringLiteral("名所 神社 城 寺 公園 駅"));
  // The key holds the centre and the latitude span to three decimals, then the pixel size; 35.0116
  // becomes 35.012. The longitude span of 0.06 does not appear in it.
  EXPECT_EQ(StudioAssetPipeline::snapshotKey({{35.0116, 135.7681}, 0.05, 0.06}, {1344, 868}),
            QStringLiteral("35.012_135.768_0.050_1344x868"));
  const auto kept = StudioAssetPipeline::placeLandmarks(
      {{.name = "a"}, {.name = "b"}, {.name = "c"}},
      [](const MapCoordinate&) {
        // The counter hands out one point for each call, so this relies on each landmark being
        // projected exactly once and in order. The first falls on the strict left bound of 0.07,
        // the second just inside it, and the third too low at 0.9. The modulo lets a repeated run
        // start over with the first point.
        static int i = 0;
        const QPointF points[] = {{0.07, 0.5}, {0.0701, 0.5}, {0.5, 0.9}};
        return points[i++ % 3];
      });
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].name, QStringLiteral("b"));
}

TEST(IllustratedCityMemoryMapView, GesturesMoveTheCameraOnlyWhenInteractive) {
  Studio studio;
  ASSERT_TRUE(studio.built());
  IllustratedCityMemoryMapView& view = studio.sheet->mapView();
  // A reference to the live scene, so each check sees what the gesture before it did.
  PosterScene& scene = studio.sheet->state().poster;
  const double scale = view.previewScale();
  // Drags arrive in widget pixels, so the distance is multiplied by the preview scale to mean
  // 10000 canvas points. The flag is false while the drag goes on, and the empty call after it
  // ends the drag.
  view.dragBy(QPointF(10000, 0) * scale, false);
  view.dragBy({}, true);
  EXPECT_NEAR(scene.camera.offset.x(), 403.2, 1e-9);  // the drag stops at 0.42 of the width
  view.panBy({10000, 0});
  EXPECT_NEAR(scene.camera.offset.x(), 460.8, 1e-9);  // the trackpad goes further
  // Halving the zoom of 1 gives 0.5, which is held at the lower limit of 0.85.
  view.magnify(-0.5);
  EXPECT_EQ(scene.camera.zoom, 0.85);
  EXPECT_EQ(scene.camera.offset, QPointF());  // zoomed out past 1.02: back to the centre

  // A photo chip zooms onto its stop (at once with reduced motion) and walks there.
  const IllustratedMapPainter::Chrome chrome = IllustratedMapPainter::layoutChrome(scene, true);
  ASSERT_FALSE(chrome.chips.empty());
  // The chip's box is in canvas points and a tap is in widget pixels, hence the scale.
  view.tapAt(chrome.chips.front().second.center() * scale);
  EXPECT_EQ(scene.camera.zoom, 1.28);
  ASSERT_TRUE(runUntil([&] { return scene.selectedItem.has_value(); }));
  EXPECT_EQ(scene.selectedItem->aiMemoryLine, scene.stopAIMemories.value(scene.blueprint.stops.front().id));

  // From here on, each gesture must leave the camera, the open card and the hover as they were.
  view.setInteractive(false);
  const IllustratedMapLayout::Camera before = scene.camera;
  const auto selected = scene.selectedItem;
  view.dragBy({50, 50}, false);
  view.panBy({50, 50});
  view.magnify(0.5);
  view.hoverAt(view.widgetPointForStagePoint({480, 310}));
  view.tapAt({10, 10});
  EXPECT_EQ(scene.camera, before);
  EXPECT_EQ(scene.selectedItem, selected);
  EXPECT_FALSE(view.hoveredID().has_value());
}

// Each way of opening or closing the popover card has its own spring; the day/night switch and
// the selected marker's lift spring too, and all of them jump with reduced motion.
TEST(IllustratedCityMemoryMapView, PosterSpringsFollowWhatMovedThem) {
  Studio studio;
  ASSERT_TRUE(studio.built());
  // Springs must really run here; with reduced motion the amounts in between could not be seen.
  studio.sheet->setReduceMotionOverride(false);
  IllustratedCityMemoryMapView& view = studio.sheet->mapView();
  PosterScene& scene = studio.sheet->state().poster;
  const CityMapBlueprint bp = studio.sheet->cityBlueprint();
  const double scale = view.previewScale();
  using Motion = std::pair<double, double>;

  // A walk's card opens with (0.34, 0.8); the selected pin rises on its own spring.
  studio.sheet->walker().setInitialPosition(QPointF(40, 40));
  const QPointF unit = scene.stopScreenPoints.value(bp.stops[1].id);
  view.tapAt(view.widgetPointForStagePoint(QPointF(unit.x() * 960, unit.y() * 620) + QPointF(0, -20)));
  ASSERT_TRUE(runUntil([&] { return scene.selectedItem.has_value(); }));
  EXPECT_EQ(view.popoverMotion(), (Motion{0.34, 0.8}));
  // Paints at once, so that the check below catches the pin while it is still rising.
  view.repaint();
  EXPECT_LT(view.highlightAmount(bp.stops[1].id), 1);
  ASSERT_TRUE(runUntil([&] { return view.highlightAmount(bp.stops[1].id) == 1; }));

  // Its close button closes it with (0.3, 0.8); a tap beside an open card with (0.3, 0.82).
  const auto chrome = [&] { return IllustratedMapPainter::layoutChrome(scene, true); };
  view.tapAt(chrome().popoverClose.center() * scale);
  EXPECT_FALSE(scene.selectedItem);
  EXPECT_EQ(view.popoverMotion(), (Motion{0.3, 0.8}));
  // Opens a card directly in the scene, so the tap beside it has something to close without
  // another walk.
  scene.selectedItem = IllustratedMapLayout::stopPopover(bp, bp.stops[0], 0, {100, 100}, {}, IllustratedMapLayout::StopTap::Pin);
  // A spot of the map clear of pins, landmarks and every card.
  const auto clear = [&]() -> std::optional<QPointF> {
    const auto c = chrome();
    // Searches on a grid of 20 points, as the free places depend on where the stops and cards
    // happen to lie.
    for (double y = 150; y < 560; y += 20) {
      for (double x = 80; x < 900; x += 20) {
        const QPointF at(x, y);
        bool onChrome = c.popover.contains(at) || c.titleCard.contains(at) || c.seal.contains(at) ||
                        c.compass.contains(at) || c.caption.contains(at) || c.dayButton.contains(at) ||
                        c.nightButton.contains(at);
        for (const auto& [index, card] : c.chips) onChrome = onChrome || card.contains(at);
        // Cards are tested in canvas points, but itemAt expects widget pixels, so only its
        // argument is scaled.
        if (!onChrome && !view.itemAt(at * scale)) return at;
      }
    }
    // Without a free spot the assertion below stops the test, instead of a tap that hits a card by
    // chance.
    return std::nullopt;
  }();
  ASSERT_TRUE(clear);
  view.tapAt(*clear * scale);
  EXPECT_FALSE(scene.selectedItem);
  EXPECT_EQ(view.popoverMotion(), (Motion{0.3, 0.82}));

  // A stroll's stops open with (0.36, 0.8); the reset control closes with (0.36, 0.82).
  studio.sheet->toggleFullRouteStroll();
  ASSERT_TRUE(scene.selectedItem);
  EXPECT_EQ(view.popoverMotion(), (Motion{0.36, 0.8}));
  studio.sheet->toggleFullRouteStroll();
  studio.sheet->resetView();
  EXPECT_FALSE(scene.selectedItem);
  EXPECT_EQ(view.popoverMotion(), (Motion{0.36, 0.82}));

  // The moon button turns the poster to night over a spring; with reduced motion at once.
  const bool night = scene.isNightMode;
  // Presses the button of the mode that is not active, so the tap is a real switch whichever mode
  // the poster is in.
  view.tapAt((night ? chrome().dayButton : chrome().nightButton).center() * scale);
  EXPECT_NE(scene.isNightMode, night);
  const double goal = scene.isNightMode ? 1 : 0;
  // The mode itself flips with the tap, while the painted amount still has to travel from 0 to 1
  // or back.
  EXPECT_NE(view.nightAmount(), goal);
  ASSERT_TRUE(runUntil([&] { return view.nightAmount() == goal; }));
  studio.sheet->setReduceMotionOverride(true);
  view.tapAt((scene.isNightMode ? chrome().dayButton : chrome().nightButton).center() * scale);
  EXPECT_EQ(view.nightAmount(), scene.isNightMode ? 1 : 0);
}

TEST(MapHandDrawnStudioSheet, ExportAsksWhereThenSavesOrNothing) {
  Studio studio;
  QStringList revealed;
  // Replaces the step that shows the saved file, so the test can record the path instead.
  studio.sheet->revealFile = [&](const QString& path) { revealed << path; };
  ASSERT_TRUE(studio.built());
  // The poster is drawn by a worker while the sheet says so; the dialog follows.
  std::atomic<QThread*> drawnOn = nullptr;
  // Wraps the real renderer to note the thread it runs on. The noted value is atomic because a
  // worker writes it and the test's thread reads it.
  studio.sheet->renderPoster = [&](const PosterScene& scene) {
    drawnOn = QThread::currentThread();
    return StudioPosterExport::renderPNG(scene);
  };
  auto* button = studio.sheet->findChild<QAbstractButton*>(QStringLiteral("studioExport"));
  ASSERT_NE(button, nullptr);
  // Cancels first and saves second; the other way round, the file would already exist when the
  // cancelled round is checked.
  for (bool save : {false, true}) {
    drawnOn = nullptr;
    studio.sheet->exportHDPoster();
    // These four checks run before the event loop does, so the busy state has to be set within the
    // call itself, and a second press is blocked from the start.
    EXPECT_TRUE(studio.sheet->state().isExporting);
    EXPECT_FALSE(studio.sheet->state().statusBanner.has_value());
    EXPECT_EQ(button->text(), QStringLiteral("正在渲染 2x 高清画卷…"));
    EXPECT_FALSE(button->isEnabled());
    QFileDialog* dialog = nullptr;
    // The dialog is found as a child of the sheet. It appears only after the poster is drawn,
    // which the next two checks rely on.
    ASSERT_TRUE(runUntil([&] { return (dialog = studio.sheet->findChild<QFileDialog*>()) != nullptr; }));
    EXPECT_NE(drawnOn.load(), nullptr);
    EXPECT_NE(drawnOn.load(), QThread::currentThread());
    EXPECT_TRUE(dialog->selectedFiles().value(0).endsWith(QStringLiteral("Orvane-手绘回忆地图-") + studio.sheet->activePlaceLabel() +
                                                          QStringLiteral(".png")));
    const QString path = studio.dir.filePath(QStringLiteral("chosen.png"));
    if (save) {
      // The dialog is open and reading its folder: the name is typed once that has settled.
      dialog->setDirectory(studio.dir.path());
      // The name field inside Qt's own dialog; a native dialog would not have this child.
      auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      ASSERT_NE(name, nullptr);
      name->setText(QStringLiteral("chosen.png"));
      ASSERT_TRUE(runUntil([&] { return dialog->selectedFiles().value(0) == path; })) << dialog->selectedFiles().value(0).toStdString();
      // QFileDialog makes accept protected, while it is public in QDialog, so the call goes
      // through the base class and still reaches the override.
      static_cast<QDialog*>(dialog)->accept();
    } else {
      dialog->reject();
    }
    ASSERT_TRUE(runUntil([&] { return !studio.sheet->state().isExporting; }));
    // A cancelled export ends without a banner and without a file.
    EXPECT_EQ(studio.sheet->state().statusBanner.has_value(), save);
    EXPECT_EQ(QFileInfo::exists(path), save);
    // The old dialog must be gone before the next round, or findChild would return it instead of
    // the new one.
    ASSERT_TRUE(runUntil([&] { return studio.sheet->findChild<QFileDialog*>() == nullptr; }));  // the dialog goes
  }
  EXPECT_EQ(QImageReader(studio.dir.filePath(QStringLiteral("chosen.png"))).size(), QSize(1920, 1240));
  // The file is shown exactly once, after the save; cancelling shows nothing.
  EXPECT_EQ(revealed, QStringList{studio.dir.filePath(QStringLiteral("chosen.png"))}) << revealed.join(" ").toStdString();
}
