// The GPS studio's choice of day, cluster and photos over a scripted service: what a load, a
// day pill, the map's timeline and the user's ticks leave selected.
#include "core/CrossModuleHandoffCoordinator.h"
#include "core/Paths.h"
#include "core/Settings.h"
#include "design/Appearance.h"
#include "map/MapGPSActionControls.h"
#include "map/MapGPSAssistStore.h"
#include "map/MapGPSCapsuleButton.h"
#include "map/MapGPSDayPill.h"
#include "map/MapGPSTaggingPanel.h"
#include "map/MapGPSOverlayView.h"
#include "map/MapGPSRowButton.h"

#include "EventLoop.h"
#include "FakeService.h"
#include "QStringPrinter.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QScrollArea>
#include <QSignalSpy>

#include <cmath>

#include <gtest/gtest.h>

namespace gps_selection {

QJsonObject anchor(double lat, double lon, const QString& time, const QString& path) {
  return {{"latitude", lat}, {"longitude", lon}, {"capture_time", time}, {"file_path", path}, {"file_name", path.section('/', -1)}};
}

QJsonObject photo(const QString& path, const QString& time) { return {{"file_path", path}, {"capture_time", time}}; }

// 2 May: a cluster between two anchors 2 km apart (no proposal of its own) and one after a single
// anchor; 3 May, newer but without anchors; 1 April with an anchor.
QByteArray reply() {
  QJsonArray clusters;
  clusters.append(QJsonObject{{"id", "local-2024-05-02-0"}, {"date", "2024-05-02"}, {"time_label", "09:10–09:20"},
                              {"confidence", "medium"}, {"radius_m", 900},
                              {"photos", QJsonArray{photo("/d/a.jpg", "2024-05-02 09:10:00"), photo("/d/b.jpg", "2024-05-02 09:15:00"),
                                                    photo("/d/c.jpg", "2024-05-02 09:20:00")}},
                              {"prev_anchor", anchor(31.20, 121.40, "2024-05-02 09:00:00", "/d/p.jpg")},
                              {"next_anchor", anchor(31.218, 121.40, "2024-05-02 09:30:00", "/d/n.jpg")}});
  clusters.append(QJsonObject{{"id", "local-2024-05-02-1"}, {"date", "2024-05-02"}, {"confidence", "low"},
                              {"photos", QJsonArray{photo("/d/e.jpg", "2024-05-02 12:00:00")}},
                              {"prev_anchor", anchor(31.30, 121.50, "2024-05-02 11:00:00", "/d/q.jpg")}});
  clusters.append(QJsonObject{{"id", "local-2024-05-03-0"}, {"date", "2024-05-03"},
                              {"photos", QJsonArray{photo("/e/x.jpg", "2024-05-03 10:00:00")}}});
  clusters.append(QJsonObject{{"id", "local-2024-04-01-0"}, {"date", "2024-04-01"}, {"confidence", "high"},
                              {"suggested_lat", 30.0}, {"suggested_lon", 120.0},
                              {"photos", QJsonArray{photo("/f/y.jpg", "2024-04-01 08:00:00")}},
                              {"next_anchor", anchor(30.0, 120.0, "2024-04-01 08:05:00", "/f/z.jpg")}});
  return QJsonDocument(QJsonObject{{"total_missing_photos", 6}, {"inferable_photos", 5}, {"clusters", clusters}})
      .toJson(QJsonDocument::Compact);
}

struct Studio {
  FakeService fake;
  MapGPSAssistStore store{fake.baseUrl()};

  Studio() {
    QDir(Paths::coldCacheDir() + "/gps_missing").removeRecursively();
    fake.on("GET", "api/map/missing-gps", {200, reply()});
    // No revision: no answer is kept as an offline copy for the next test to find.
    fake.on("GET", "api/cache/revision-state", {404, "{}"});
    // No clue is read from these photos: the selection is what is looked at.
    MapGPSAssistStore::ClueAnalysers none;
    none.load = [](QString) -> QCoro::Task<QImage> { co_return QImage(); };
    none.distance = [](const QImage&, const QImage&) { return std::optional<float>(); };
    none.read = [](QImage, QString) -> QCoro::Task<std::pair<QStringList, QStringList>> { co_return {}; };
    none.findSign = [](QString, MapCoordinate) -> QCoro::Task<std::optional<GPSGlobalPlaceResult>> { co_return std::nullopt; };
    store.setClueAnalysers(none);
  }
};

TEST(MapGPSStudioSelection, ALoadAndADayPillChooseTheFirstClusterOfTheDay) {
  Studio s;
  await(s.store.load());
  // Days with an anchor first, newest first within each kind.
  ASSERT_EQ(s.store.days().size(), 3u);
  EXPECT_EQ(s.store.days()[0].date, "2024-05-02");
  EXPECT_EQ(s.store.days()[0].shortDate(), "05.02");
  EXPECT_TRUE(s.store.days()[0].hasAnchor);
  EXPECT_EQ(s.store.days()[1].date, "2024-04-01");
  EXPECT_EQ(s.store.days()[2].date, "2024-05-03");
  EXPECT_FALSE(s.store.days()[2].hasAnchor);
  // The first day and its first cluster, all its photos ticked, the first focused.
  EXPECT_EQ(s.store.selectedDate(), "2024-05-02");
  EXPECT_EQ(s.store.selectedClusterID(), "local-2024-05-02-0");
  EXPECT_EQ(s.store.selectedPhotoPaths().size(), 3);
  EXPECT_EQ(s.store.focusedPhotoPath(), "/d/a.jpg");
  EXPECT_TRUE(s.store.trackpadPanPickMode()) << "the studio starts with the crosshair";
  // No proposal of its own: the anchors' midpoint, the camera high enough for both (2 km).
  ASSERT_TRUE(s.store.pickedCoordinate());
  EXPECT_NEAR(s.store.pickedCoordinate()->latitude, 31.209, 1e-9);
  EXPECT_NEAR(s.store.pickedCoordinate()->longitude, 121.40, 1e-9);
  EXPECT_DOUBLE_EQ(MapGPSAssistStore::cameraAltitude(s.store.visibleClusters()[0]), 2800);
  EXPECT_DOUBLE_EQ(MapGPSAssistStore::cameraAltitude(s.store.visibleClusters()[1]), 750);

  // A day pill: its first cluster, and the status message goes.
  QSignalSpy camera(&s.store, &MapGPSAssistStore::cameraRequested);
  s.store.selectDay("2024-04-01");
  EXPECT_EQ(s.store.selectedClusterID(), "local-2024-04-01-0");
  ASSERT_EQ(camera.count(), 1);
  EXPECT_EQ(s.store.pickedCoordinate(), (MapCoordinate{30.0, 120.0}));
  // A reload keeps the day and the cluster, chosen afresh.
  s.store.togglePhotoSelection("/f/y.jpg");
  s.store.pickCoordinateOnMap({30.5, 120.5});
  await(s.store.load());
  EXPECT_EQ(s.store.selectedDate(), "2024-04-01");
  EXPECT_EQ(s.store.selectedClusterID(), "local-2024-04-01-0");
  EXPECT_EQ(s.store.pickedCoordinate(), (MapCoordinate{30.0, 120.0}));
  EXPECT_FALSE(s.store.userManuallyPicked());
}

TEST(MapGPSStudioSelection, TheTicksNeverEmptyAndSelectAllOnlyAdds) {
  Studio s;
  await(s.store.load());
  ASSERT_EQ(s.store.selectedClusterID(), "local-2024-05-02-0");
  EXPECT_FALSE(s.store.hasUnsavedEdits());
  // Unticking the focused photo moves the focus to the first photo still ticked.
  s.store.togglePhotoSelection("/d/a.jpg");
  EXPECT_TRUE(s.store.hasUnsavedEdits());
  EXPECT_EQ(s.store.focusedPhotoPath(), "/d/b.jpg");
  s.store.togglePhotoSelection("/d/b.jpg");
  EXPECT_EQ(s.store.selectedPhotoPaths(), QSet<QString>{"/d/c.jpg"});
  EXPECT_EQ(s.store.focusedPhotoPath(), "/d/c.jpg");
  // The last one stays.
  s.store.togglePhotoSelection("/d/c.jpg");
  EXPECT_EQ(s.store.selectedPhotoPaths(), QSet<QString>{"/d/c.jpg"});
  EXPECT_EQ(s.store.activeWriteCount(), 1);
  // Ticking one focuses it.
  s.store.togglePhotoSelection("/d/a.jpg");
  EXPECT_EQ(s.store.focusedPhotoPath(), "/d/a.jpg");
  EXPECT_FALSE(s.store.isWholeClusterSelected());
  // Select-all ticks all and keeps the focus; pressed again it unticks nothing.
  s.store.selectAllPhotosInCluster();
  s.store.selectAllPhotosInCluster();
  EXPECT_TRUE(s.store.isWholeClusterSelected());
  EXPECT_EQ(s.store.focusedPhotoPath(), "/d/a.jpg");
  // A photo focused alone: the only one ticked, the position the proposal's place on the way.
  s.store.focusSinglePhoto("/d/b.jpg");
  EXPECT_EQ(s.store.selectedPhotoPaths(), QSet<QString>{"/d/b.jpg"});
  EXPECT_FALSE(s.store.userManuallyPicked());
}

TEST(MapGPSStudioSelection, TheTimelineDayDrivesTheStudio) {
  Studio s;
  await(s.store.load());
  // The day on show with its cluster: nothing changes.
  s.store.togglePhotoSelection("/d/a.jpg");
  EXPECT_TRUE(s.store.syncWithTimelineDay("2024-05-02"));
  EXPECT_EQ(s.store.selectedPhotoPaths().size(), 2) << "the user's ticks stay";
  // Another listed day: its first cluster.
  EXPECT_TRUE(s.store.syncWithTimelineDay("2024-05-03"));
  EXPECT_EQ(s.store.selectedDate(), "2024-05-03");
  EXPECT_EQ(s.store.selectedClusterID(), "local-2024-05-03-0");
  EXPECT_FALSE(s.store.pickedCoordinate()) << "no anchor, no proposal";
  // A day without photos to place, or none: nothing chosen, the day kept.
  for (const QString& day : {QStringLiteral("2024-01-01"), QString()}) {
    s.store.selectDay("2024-05-02");
    EXPECT_FALSE(s.store.syncWithTimelineDay(day)) << day.toStdString();
    EXPECT_TRUE(s.store.selectedClusterID().isEmpty()) << day.toStdString();
    EXPECT_TRUE(s.store.selectedPhotoPaths().isEmpty()) << day.toStdString();
    EXPECT_FALSE(s.store.pickedCoordinate()) << day.toStdString();
    EXPECT_EQ(s.store.selectedDate(), "2024-05-02") << day.toStdString();
  }
  // The same day without a cluster chooses its first again.
  EXPECT_TRUE(s.store.syncWithTimelineDay("2024-05-02"));
  EXPECT_EQ(s.store.selectedClusterID(), "local-2024-05-02-0");
}

TEST(MapGPSStudioSelection, ANewClusterLeavesNothingOfTheLastOne) {
  Studio s;
  s.fake.on("GET", "api/places/search", {200, R"({"results":[{"name":"外滩","latitude":31.24,"longitude":121.49}]})"});
  await(s.store.load());
  // The last cluster's search results and place name are gone with it.
  s.store.setSearchQuery(QStringLiteral("外滩"));
  await(s.store.performPlaceSearch(false));
  ASSERT_FALSE(s.store.searchResults().empty());
  s.store.applyLandmarkCandidate({"c", "外滩", "", "周边地标", "building.columns", 31.24, 121.49, false});
  EXPECT_EQ(s.store.pickedPlaceName(), "外滩");
  await(s.store.performPlaceSearch(false));
  ASSERT_FALSE(s.store.searchResults().empty());
  s.store.selectCluster("local-2024-05-02-1");
  EXPECT_TRUE(s.store.pickedPlaceName().isEmpty());
  EXPECT_TRUE(s.store.searchResults().empty());
  // Only one anchor and no proposal: the anchor's place.
  EXPECT_EQ(s.store.pickedCoordinate(), (MapCoordinate{31.30, 121.50}));
  // The same cluster again is chosen afresh (the card's header, a reload).
  s.store.pickCoordinateOnMap({31.31, 121.51});
  s.store.selectCluster("local-2024-05-02-1");
  EXPECT_EQ(s.store.pickedCoordinate(), (MapCoordinate{31.30, 121.50}));
  // Cleared: no cluster, no name, the day kept; the overlay draws the first cluster still listed.
  s.store.clearActiveSelection();
  EXPECT_TRUE(s.store.selectedClusterID().isEmpty());
  EXPECT_FALSE(s.store.pickedCoordinate());
  ASSERT_TRUE(s.store.selectedCluster());
  EXPECT_EQ(s.store.selectedCluster()->id, "local-2024-05-02-0");
}

// Clusters of single photos on the given days ("yyyy-MM-dd"), each with an anchor, in the
// service's numbering.
QByteArray daysReply(const QStringList& days) {
  QJsonArray clusters;
  for (const QString& day : days) {
    clusters.append(QJsonObject{{"id", "local-" + day + "-0"}, {"date", day},
                                {"photos", QJsonArray{photo("/g/" + day + ".jpg", day + " 10:00:00")}},
                                {"prev_anchor", anchor(31.2, 121.4, day + " 09:00:00", "/g/" + day + "-a.jpg")}});
  }
  return QJsonDocument(QJsonObject{{"total_missing_photos", int(days.size())}, {"clusters", clusters}}).toJson(QJsonDocument::Compact);
}

// A map day with no photo to place opens the nearest day that has some, the earlier of two as
// near, whichever day the studio was on before.
TEST(MapGPSStudioSelection, OpeningOnADayWithoutPhotosToPlaceShowsTheNearestDay) {
  Studio s;
  s.fake.on("GET", "api/map/missing-gps", {200, daysReply({"2024-10-01", "2024-10-02", "2024-10-03"})});
  await(s.store.load());
  s.store.selectDay("2024-10-02");
  await(s.store.openForPreferredDay("2024-10-04"));
  EXPECT_EQ(s.store.selectedDate(), "2024-10-03");
  EXPECT_EQ(s.store.selectedClusterID(), "local-2024-10-03-0");
  EXPECT_EQ(s.store.statusMessage(), "当前选中日（2024-10-04）照片均已有定位 · 已为您展示最近待补日期");
  s.fake.on("GET", "api/map/missing-gps", {200, daysReply({"2024-10-05", "2024-10-01"})});
  await(s.store.load(std::nullopt, {}, true));
  await(s.store.openForPreferredDay("2024-10-03"));
  EXPECT_EQ(s.store.selectedDate(), "2024-10-01") << "two days away either side: the earlier";

  // The nearest day's pill, past the end of the strip, is brought into it.
  MapGPSTaggingPanel panel(s.store);
  panel.resize(MapGPSTaggingPanel::kWidth, 700);
  panel.show();
  QStringList days;
  for (int d = 12; d >= 1; --d) days << QString("2024-09-%1").arg(d, 2, 10, QChar('0'));
  s.fake.on("GET", "api/map/missing-gps", {200, daysReply(days)});
  await(s.store.load(std::nullopt, {}, true));
  await(s.store.openForPreferredDay("2024-08-20"));
  EXPECT_EQ(s.store.selectedDate(), "2024-09-01");
  const auto pills = panel.findChildren<MapGPSDayPill*>("map.gps.day");
  ASSERT_EQ(pills.size(), 12);
  ASSERT_TRUE(pills.back()->isChecked());
  auto* strip = panel.findChild<QScrollArea*>("map.gps.days");
  ASSERT_TRUE(strip);
  ASSERT_TRUE(runUntil([&] {
    const QRect at(pills.back()->mapTo(strip->viewport(), QPoint(0, 0)), pills.back()->size());
    return strip->viewport()->rect().contains(at);
  }));
}

// After a write the first cluster still to place is chosen, and a reload that numbers the day's
// clusters afresh keeps it; the saved seal shows on no other cluster's button.
TEST(MapGPSStudioSelection, AfterAWriteTheFirstClusterLeftIsChosenAndKept) {
  Studio s;
  const auto single = [](const QString& id, const QString& path, const QString& time) {
    return QJsonObject{{"id", id}, {"date", "2024-10-04"}, {"photos", QJsonArray{photo(path, "2024-10-04 " + time)}},
                       {"prev_anchor", anchor(31.2, 121.4, "2024-10-04 09:00:00", "/h/p.jpg")}};
  };
  const auto reply = [](QJsonArray clusters) {
    return QJsonDocument(QJsonObject{{"total_missing_photos", int(clusters.size())}, {"clusters", clusters}})
        .toJson(QJsonDocument::Compact);
  };
  s.fake.on("GET", "api/map/missing-gps",
            {200, reply({single("local-2024-10-04-0", "/h/1024.jpg", "10:24:00"),
                         single("local-2024-10-04-1", "/h/1124.jpg", "11:24:00"),
                         single("local-2024-10-04-2", "/h/1145.jpg", "11:45:00")})});
  s.fake.on("POST", "api/map/assign-gps", {200, R"({"updated":1})"});
  await(s.store.load());
  MapGPSActionControls controls(s.store);
  controls.show();
  auto* write = controls.findChild<MapGPSCapsuleButton*>("map.gps.write");
  ASSERT_TRUE(write);
  ASSERT_EQ(s.store.selectedClusterID(), "local-2024-10-04-0");
  s.store.setWriteEXIFToDisk(false);
  ASSERT_TRUE(await(s.store.writeSelectedPhotos()));
  EXPECT_EQ(s.store.selectedClusterID(), "local-2024-10-04-1");
  EXPECT_EQ(s.store.focusedPhotoPath(), "/h/1124.jpg");
  EXPECT_TRUE(s.store.justSavedPulse());
  EXPECT_EQ(write->symbol(), "location.fill") << "the written cluster's seal is not drawn on the next one";

  // The service lists the day again without the written cluster, numbered from 0.
  s.fake.on("GET", "api/map/missing-gps",
            {200, reply({single("local-2024-10-04-0", "/h/1124.jpg", "11:24:00"),
                         single("local-2024-10-04-1", "/h/1145.jpg", "11:45:00")})});
  await(s.store.followIndex());
  EXPECT_EQ(s.store.focusedPhotoPath(), "/h/1124.jpg");
  EXPECT_EQ(s.store.selectedClusterID(), "local-2024-10-04-0");

  // A write of part of a cluster keeps it: its own button shows the seal.
  s.fake.on("GET", "api/map/missing-gps",
            {200, reply({QJsonObject{{"id", "local-2024-10-04-0"}, {"date", "2024-10-04"},
                                     {"photos", QJsonArray{photo("/h/a.jpg", "2024-10-04 12:00:00"),
                                                           photo("/h/b.jpg", "2024-10-04 12:01:00")}},
                                     {"prev_anchor", anchor(31.2, 121.4, "2024-10-04 09:00:00", "/h/p.jpg")}}})});
  await(s.store.load(std::nullopt, {}, true));
  s.store.focusSinglePhoto("/h/a.jpg");
  ASSERT_TRUE(await(s.store.writeSelectedPhotos()));
  EXPECT_EQ(s.store.focusedPhotoPath(), "/h/b.jpg");
  EXPECT_EQ(write->symbol(), "checkmark.seal.fill");
  ASSERT_TRUE(runUntil([&] { return !s.store.justSavedPulse(); }));
  EXPECT_EQ(write->symbol(), "location.fill");
}

// The resolve spinner and the list's spinner end on every way out of a hand-off: superseded
// by a newer set, the scope left while resolving, and an empty set that supersedes a load.
TEST(MapGPSStudioSelection, AHandOffsSpinnersEndOnEveryWayOut) {
  Studio s;
  auto& coordinator = CrossModuleHandoffCoordinator::shared();
  s.fake.on("POST", "api/handoff/resolve", {200, reply(), std::chrono::milliseconds(400)});
  const auto handed = [&](const QStringList& paths) {
    coordinator.dispatch(HandoffSource::gallerySelection, HandoffTarget::gps, {}, paths);
    return *coordinator.token(HandoffTarget::gps);
  };

  // Left while resolving: no spinner, and the late answer does not bring the scope back.
  QCoro::Task<> first = s.store.loadHandoffScope(handed({"/d/a.jpg"}));
  ASSERT_TRUE(s.store.isResolvingHandoff());
  EXPECT_TRUE(s.store.isLoading());
  s.store.clearHandoffScope(false);
  EXPECT_FALSE(s.store.isResolvingHandoff());
  EXPECT_FALSE(s.store.isLoading());
  await(std::move(first));
  EXPECT_FALSE(s.store.activeHandoffToken());
  EXPECT_FALSE(s.store.isResolvingHandoff());

  // An expired set while a list is loading: the studio is empty and no spinner stays.
  s.fake.on("GET", "api/map/missing-gps", {200, reply(), std::chrono::milliseconds(400)});
  QCoro::Task<> loading = s.store.load(std::nullopt, {}, true);
  ASSERT_TRUE(s.store.isLoading());
  HandoffToken expired;
  expired.id = QUuid::createUuid();
  expired.target = HandoffTarget::gps;
  await(s.store.loadHandoffScope(expired));
  EXPECT_FALSE(s.store.isLoading());
  EXPECT_FALSE(s.store.isResolvingHandoff());
  await(std::move(loading));
  EXPECT_FALSE(s.store.isLoading());
  EXPECT_TRUE(s.store.clusters().empty()) << "the superseded list does not come back";

  // A resolve superseded by a fresh list: the list's own spinner ends with it, the resolve's too.
  s.fake.on("GET", "api/map/missing-gps", {200, reply()});
  QCoro::Task<> superseded = s.store.loadHandoffScope(handed({"/d/b.jpg"}));
  ASSERT_TRUE(s.store.isResolvingHandoff());
  await(s.store.load(std::nullopt, {}, true));
  await(std::move(superseded));
  EXPECT_FALSE(s.store.isResolvingHandoff());
  EXPECT_FALSE(s.store.isLoading());
  EXPECT_FALSE(s.store.activeHandoffToken());
  EXPECT_EQ(s.store.clusters().size(), 4u);
  s.store.clearHandoffScope(false);
}

// The map's cards read their roles' captions; the target takes the cluster's own proposal
// while nothing is picked, and the crosshair mode hides it.
TEST(MapGPSStudioSelection, TheOverlayCardsCarryTheirCaptions) {
  Studio s;
  await(s.store.load());
  MapGPSOverlayState state = MapGPSOverlayState::from(s.store);
  EXPECT_TRUE(state.active);
  EXPECT_EQ(state.targetCaption, "3 张 · 09:10");
  EXPECT_EQ(state.prevCaption, "前 · 09:00");
  EXPECT_EQ(state.nextCaption, "后 · 09:30");
  EXPECT_TRUE(state.hideTargetPin);
  s.store.focusSinglePhoto("/d/c.jpg");
  EXPECT_EQ(MapGPSOverlayState::from(s.store).targetCaption, "当前 · 09:20");
  s.store.selectDay("2024-04-01");
  s.store.setTrackpadPanPickMode(false);
  state = MapGPSOverlayState::from(s.store);
  EXPECT_FALSE(state.hideTargetPin);
  EXPECT_EQ(state.target, (MapCoordinate{30.0, 120.0}));
  EXPECT_TRUE(state.prevCaption.isEmpty());
  EXPECT_EQ(state.nextCaption, "后 · 08:05");
  struct Case {
    int count;
    QString time;
    QString caption;
  };
  for (const Case& c : {Case{0, "", "当前落点"}, Case{1, "", "当前落点"}, Case{1, "08:30", "当前 · 08:30"},
                        Case{12, "", "已选 12 张"}, Case{3, "08:30", "3 张 · 08:30"}}) {
    EXPECT_EQ(MapGPSOverlayState::targetCaptionFor(c.count, c.time), c.caption) << c.count << c.time.toStdString();
  }
}

// Anchors a flight apart give no point between them: the one nearer in time stands for the
// cluster; closer anchors give their midpoint, the short way round the 180° meridian.
TEST(MapGPSStudioSelection, FarAnchorsGiveTheNearerOneNotAPointBetween) {
  MissingGPSCluster c;
  c.photos = {{"/a.jpg", "a.jpg", "2024-05-02 10:50:00"}};
  c.prevAnchor = GPSAnchorPoint{"/p.jpg", "p.jpg", "2024-05-02 08:00:00", {31.23, 121.47}};   // Shanghai
  c.nextAnchor = GPSAnchorPoint{"/n.jpg", "n.jpg", "2024-05-02 11:00:00", {35.68, 139.69}};   // Tokyo
  EXPECT_EQ(MapGPSAssistStore::initialPosition(c), (MapCoordinate{35.68, 139.69}));
  c.photos[0].captureTime = "2024-05-02 08:10:00";
  EXPECT_EQ(MapGPSAssistStore::initialPosition(c), (MapCoordinate{31.23, 121.47}));
  c.prevAnchor->coordinate = {-17.0, 179.9};
  c.nextAnchor->coordinate = {-17.1, -179.9};
  const auto mid = MapGPSAssistStore::initialPosition(c);
  ASSERT_TRUE(mid);
  EXPECT_NEAR(std::abs(mid->longitude), 180, 1e-9);
  c.suggested = MapCoordinate{-17.05, 179.95};
  EXPECT_EQ(MapGPSAssistStore::initialPosition(c), c.suggested) << "the cluster's own proposal first";
}

// A service that fails after the offline copy was shown says so with the copy's revision; one
// that fails with nothing shown says it could not read.
TEST(MapGPSStudioSelection, AFailedLoadNamesWhatIsShown) {
  Studio s;
  s.fake.on("GET", "api/map/missing-gps", {500, R"({"detail":"索引正忙"})"});
  await(s.store.load());
  EXPECT_EQ(s.store.statusMessage(), "读取无定位照片失败：索引正忙");
  EXPECT_TRUE(s.store.clusters().empty());
  EXPECT_FALSE(s.store.isLoading());
}

// A landmark clicked in the clues springs in as the position: the chosen position reads the new
// name at once and fades across to it, the search results it clears leave where they were and
// their gap closes; nothing stays faded. With reduced motion all of it is there at once.
TEST(MapGPSStudioSelection, AClickedLandmarkSpringsInAsThePosition) {
  for (const bool reduced : {false, true}) {
    Settings::shared().setValue(Appearance::kReduceMotionKey, reduced);
    Studio s;
    s.fake.on("GET", "api/places/search", {200, R"({"results":[{"name":"外滩","latitude":31.24,"longitude":121.49}]})"});
    MapGPSAssistStore::ClueAnalysers clues;
    clues.load = [](QString) -> QCoro::Task<QImage> { co_return QImage(); };
    clues.distance = [](const QImage&, const QImage&) { return std::optional<float>(); };
    clues.read = [](QImage, QString) -> QCoro::Task<std::pair<QStringList, QStringList>> { co_return {}; };
    clues.findSign = [](QString, MapCoordinate) -> QCoro::Task<std::optional<GPSGlobalPlaceResult>> { co_return std::nullopt; };
    clues.landmarks = [](MapCoordinate, double) -> QCoro::Task<std::vector<OnlineDiscoveredLandmark>> {
      co_return std::vector<OnlineDiscoveredLandmark>{{"豫园", "OSM 地标", 31.2272, 121.4921, {}, "OpenStreetMap"}};
    };
    s.store.setClueAnalysers(clues);
    MapGPSActionControls controls(s.store);
    controls.resize(320, 700);
    controls.show();
    await(s.store.load());
    ASSERT_TRUE(runUntil([&] { return !s.store.isAnalyzingAI() && !controls.clueButtons().isEmpty(); })) << reduced;
    s.store.setSearchQuery(QStringLiteral("外滩"));
    await(s.store.performPlaceSearch(false));
    auto* results = controls.findChild<QWidget*>("map.gps.search.results");
    ASSERT_TRUE(runUntil([&] { return results->isVisible() && results->height() > 20; })) << reduced;
    auto* title = controls.findChild<QLabel*>("map.gps.pick.title");
    auto* leaving = controls.findChild<QLabel*>("map.gps.search.resultsLeaving");

    controls.clueButtons()[0]->click();
    EXPECT_EQ(s.store.pickedPlaceName(), "豫园") << reduced;
    EXPECT_EQ(title->text(), "豫园") << reduced << " the new name is read at once";
    EXPECT_TRUE(results->isHidden()) << reduced;
    if (reduced) {
      EXPECT_EQ(controls.pickProgress(), 1);
      EXPECT_TRUE(leaving->isHidden());
    } else {
      EXPECT_LT(controls.pickProgress(), 0.5);
      EXPECT_TRUE(leaving->isVisible()) << "the results leave where they were";
      // Their gap closes as they go, never opening again.
      int last = leaving->height();
      bool shrinking = true;
      EXPECT_TRUE(runUntil([&] {
        if (leaving->isVisible()) shrinking = shrinking && leaving->height() <= last;
        last = leaving->height();
        return leaving->isHidden();
      }));
      EXPECT_TRUE(shrinking);
      EXPECT_TRUE(runUntil([&] { return controls.pickProgress() == 1; }));
    }
    EXPECT_TRUE(leaving->isHidden()) << reduced;
    EXPECT_EQ(title->parentWidget()->graphicsEffect(), nullptr) << reduced << " the chosen position at full strength";
  }
  Settings::shared().remove(Appearance::kReduceMotionKey);
}

}  // namespace gps_selection
