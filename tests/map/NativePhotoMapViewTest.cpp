#include "MapCanvasTestSupport.h"

#include "map/MapAICache.h"
#include "map/MapAIDayCuratorSection.h"
#include "map/MapAIOverviewCard.h"
#include "map/MapGPSAssistStore.h"
#include "map/MapGPSQuickLookSheet.h"
#include "map/MapGPSTaggingPanel.h"
#include "map/MapPhotoLibrary.h"
#include "map/MapTripSummaryStore.h"
#include "map/NativeMapCanvas.h"
#include "map/NativeMapStore.h"
#include "map/MapDayChip.h"
#include "map/MapRoutePlayback.h"
#include "map/MapRouteTimeline.h"
#include "map/MapTileReadinessTracker.h"
#include "map/MapStageBorder.h"
#include "map/MapStageState.h"
#include "map/MapStatusPanel.h"
#include "map/MapTripArchiveSheet.h"
#include "map/MapPhotoPreviewSheet.h"
#include "map/MapYearGrowthScrubber.h"
#include "map/MapFloatingGlassOrbMenu.h"
#include "map/MapHeaderPill.h"
#include "map/MapStageCurtain.h"
#include "map/MapFlightSnapshotService.h"
#include "map/MapFlightTimeline.h"
#include "map/MapStageStill.h"
#include "map/NativePhotoMapView.h"

#include "core/NotificationHub.h"
#include "core/TabTourRuntime.h"
#include "design/Appearance.h"
#include "design/DS.h"
#include "design/DSSurfaceFrame.h"

#include "EventLoop.h"
#include "Settle.h"
#include "FakeService.h"
#include "ManualClock.h"
#include "WindowKeys.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QApplication>
#include <QGuiApplication>
#include <QPushButton>
#include <QLabel>
#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using NoMapLibrary = NoMapPhotoLibrary;  // from MapCanvasTestSupport.h

// Two days: Shanghai on 1 May, Hangzhou on 2 May, three photos each.
QByteArray twoDays() {
  QJsonArray list;
  auto add = [&](const QString& name, const QString& time, double lat, double lon) {
    list.append(QJsonObject{{"file_path", "/p/" + name}, {"file_name", name}, {"capture_time", time},
                            {"latitude", lat}, {"longitude", lon}, {"sharpness_score", 10}});
  };
  for (int i = 0; i < 3; ++i) {
    add(QString("hz%1.jpg").arg(i), QString("2024:05:02 1%1:00:00").arg(i), 30.25 + i * 0.01, 120.15);
    add(QString("sh%1.jpg").arg(i), QString("2024:05:01 1%1:00:00").arg(i), 31.23 + i * 0.01, 121.47);
  }
  return QJsonDocument(QJsonObject{{"photos", list}}).toJson(QJsonDocument::Compact);
}

// The two days' store, for pages made by hand.
struct TwoDayStore {
  FakeService fake;
  ManualClock clock;
  NoMapLibrary library;
  NativeMapStore store{serve(fake), clock, library};

  static QUrl serve(FakeService& fake) {
    fake.on("GET", "api/map/stats", {200, R"({"total_photos":6,"geotagged":6,"pending":0,"ai_pending":0})"});
    fake.on("GET", "api/map/photos", {200, twoDays()});
    fake.on("POST", "api/map/ai-enrich", {200, R"({"status":"started"})"});
    return fake.baseUrl();
  }
};

struct Page {
  FakeService fake;
  ManualClock clock;
  NoMapLibrary library;
  std::unique_ptr<NativeMapStore> store;
  std::unique_ptr<NativePhotoMapView> page;

  explicit Page(const QByteArray& photos,
                const QByteArray& stats = R"({"total_photos":6,"geotagged":6,"pending":0,"ai_pending":0})",
                std::shared_ptr<mapcanvas::TileCache> tiles = FlatTiles::cache()) {
    fake.on("GET", "api/map/stats", {200, stats});
    fake.on("GET", "api/map/photos", {200, photos});
    fake.on("POST", "api/map/backfill", {200, R"({"status":"started"})"});
    fake.on("POST", "api/map/ai-enrich", {200, R"({"status":"started"})"});
    store = std::make_unique<NativeMapStore>(fake.baseUrl(), clock, library);
    page = std::make_unique<NativePhotoMapView>(*store, nullptr, std::move(tiles));
    page->canvas().mapView().setAnimationsEnabled(false);
    page->resize(1000, 700);
    page->show();
    await(store->load());
  }
};

}  // namespace

TEST(NativePhotoMapView, FirstSnapshotFliesToTheNewestDay) {
  Page p(twoDays());
  ASSERT_TRUE(runUntil([&] { return !p.page->canvasInput().photos.empty(); }));
  EXPECT_TRUE(p.page->selection().didIntro);
  EXPECT_EQ(p.page->selection().dayID, "2024-05-02");
  ASSERT_TRUE(p.page->canvasInput().cameraMove.has_value());
  EXPECT_GE(p.page->canvasInput().cameraMove->altitude, 1100);
  EXPECT_NEAR(p.page->canvasInput().cameraMove->center.latitude, 30.26, 0.02);
  // The day's photos and its one route, the route selected.
  EXPECT_EQ(p.page->canvasInput().photos.size(), 3u);
  ASSERT_EQ(p.page->canvasInput().trips.size(), 1u);
  EXPECT_EQ(p.page->canvasInput().selectedTripID, "2024-05-02");
  EXPECT_TRUE(p.page->pillText().startsWith("2 天有路线 · 共 "));
  EXPECT_EQ(p.page->pill().text(), p.page->pillText());
  EXPECT_FALSE(p.page->pill().showsProgress());
  EXPECT_TRUE(p.page->statusText().contains("2 天 · "));
  EXPECT_EQ(p.page->toolbox().toolHint("play"), "");
  ASSERT_TRUE(runUntil([&] { return p.page->canvas().coordinator().pinCount() == 3; }));

  // The QA probe's request selects the other day.
  NotificationHub::shared().post(Notifications::QAMapSelectDayRequested, {{"dayID", "2024-05-01"}});
  ASSERT_TRUE(runUntil([&] { return p.page->canvasInput().selectedTripID == "2024-05-01"; }));
  EXPECT_NEAR(p.page->canvasInput().cameraMove->center.latitude, 31.24, 0.02);
  EXPECT_DOUBLE_EQ(p.page->canvasInput().cameraMove->duration, 2.1);  // a chosen day is flown to in 2.1 s
  // A pin click selects its photo and flies close.
  p.page->selectPhoto(p.store->points().front());
  ASSERT_TRUE(runUntil([&] { return p.page->canvasInput().cameraMove->altitude == 620; }));
  EXPECT_EQ(p.page->canvasInput().selectedPhotoID, p.store->points().front().filePath);
  // Space previews the selected photo.
  p.page->previewSelectedPhoto();
  ASSERT_TRUE(runUntil([&] { return p.page->previewSheet() != nullptr; }));
  p.page->previewSheet()->reject();
  ASSERT_TRUE(runUntil([&] { return p.page->previewSheet() == nullptr; }));
  // A timeline chip selects its day and flies there; "世界全图" goes back to the whole world.
  ASSERT_EQ(p.page->timeline().chips().size(), 2u);
  QTest::mouseClick(p.page->timeline().chips().front(), Qt::LeftButton);
  ASSERT_TRUE(runUntil([&] { return p.page->canvasInput().selectedTripID == "2024-05-02"; }));
  EXPECT_NEAR(p.page->canvasInput().cameraMove->center.latitude, 30.26, 0.02);
  p.page->selectAll();
  ASSERT_TRUE(runUntil([&] { return !p.page->canvasInput().selectedTripID; }));
  EXPECT_EQ(p.page->canvasInput().photos.size(), 6u);
  // Browsing draws the routes over the heat glow.
  ASSERT_TRUE(runUntil([&] {
    const auto overlays = p.page->canvas().mapView().overlays();
    return !overlays.empty() && !overlays.front()->title().startsWith("/");  // the glow first, under the arcs
  }));
}

// While a workspace tour is shown its keys are the tour's: Space previews no photo.
TEST(NativePhotoMapView, SpaceLeavesThePreviewToATourWhileOneIsShown) {
  Page p(twoDays());
  ASSERT_TRUE(runUntil([&] { return !p.page->canvasInput().photos.empty(); }));
  p.page->selectPhoto(p.store->points().front());
  ASSERT_TRUE(WindowKeys::activate(*p.page));
  TabTourRuntime::isActive = true;
  QTest::keyClick(p.page->windowHandle(), Qt::Key_Space);
  QCoreApplication::processEvents();
  TabTourRuntime::isActive = false;
  EXPECT_EQ(p.page->previewSheet(), nullptr);
  QTest::keyClick(p.page->windowHandle(), Qt::Key_Space);
  ASSERT_TRUE(runUntil([&] { return p.page->previewSheet() != nullptr; }));
  p.page->previewSheet()->reject();
}

// Space previews the selected photo wherever the keyboard is in the map's window, also where
// nothing in the map was clicked (no focus in it); Ctrl+Alt+G replays the globe the same way.
TEST(NativePhotoMapView, SpaceAndTheGlobeKeyActWithoutAClickIntoTheMap) {
  Page p(twoDays());
  ASSERT_TRUE(runUntil([&] { return !p.page->canvasInput().photos.empty(); }));
  p.page->selectPhoto(p.store->points().front());
  ASSERT_TRUE(WindowKeys::activate(*p.page));
  if (QWidget* focus = p.page->focusWidget()) focus->clearFocus();
  ASSERT_EQ(QApplication::focusWidget(), nullptr);
  QTest::keyClick(p.page->windowHandle(), Qt::Key_Space);
  ASSERT_TRUE(runUntil([&] { return p.page->previewSheet() != nullptr; }));
  p.page->previewSheet()->reject();
  ASSERT_TRUE(runUntil([&] { return p.page->previewSheet() == nullptr; }));
  ASSERT_TRUE(WindowKeys::activate(*p.page));
  if (QWidget* focus = p.page->focusWidget()) focus->clearFocus();
  int globes = 0;
  QObject::connect(p.page.get(), &NativePhotoMapView::globeIntroRequested, [&] { ++globes; });
  QTest::keyClick(p.page->windowHandle(), Qt::Key_G, Qt::ControlModifier | Qt::AltModifier);
  ASSERT_TRUE(runUntil([&] { return globes == 1; }));
}

// The header chip carries a style sheet of its own, which hears no palette change: it follows
// the appearance itself, so in dark its fill is the dark one under its light texts.
TEST(NativePhotoMapView, TheHeaderChipFollowsTheAppearance) {
  Appearance::shared().setMode(QStringLiteral("light"));
  MapHeaderPill pill;
  pill.showSummary(2, 3, 40);
  const QString light = pill.styleSheet();
  Appearance::shared().setMode(QStringLiteral("dark"));
  const QColor fill = DS::Color::subtleFill.current();
  EXPECT_NE(pill.styleSheet(), light);
  EXPECT_TRUE(pill.styleSheet().contains(QStringLiteral("rgba(%1,%2,%3,").arg(fill.red()).arg(fill.green()).arg(fill.blue())));
  Appearance::shared().setMode(QStringLiteral("light"));
}

// The card of an empty map is dark in dark (it was painted with the light window colour it was
// styled in), and its wrapped explanation is as tall as its lines.
TEST(NativePhotoMapView, TheEmptyCardFollowsTheAppearanceAndShowsItsWholeText) {
  Appearance::shared().setMode(QStringLiteral("light"));
  MapStageState state;
  state.resize(900, 600);
  state.show();
  auto* card = state.findChild<QWidget*>(QStringLiteral("map.stageState.card"));
  ASSERT_NE(card, nullptr);
  const auto cardColour = [&] {
    QCoreApplication::processEvents();
    return card->grab().toImage().pixelColor(card->width() / 2, 6);
  };
  EXPECT_GT(cardColour().lightness(), 200);
  Appearance::shared().setMode(QStringLiteral("dark"));
  EXPECT_LT(cardColour().lightness(), 80);
  Appearance::shared().setMode(QStringLiteral("light"));
  for (QLabel* label : card->findChildren<QLabel*>()) {
    if (!label->wordWrap()) continue;
    EXPECT_GE(label->height(), label->heightForWidth(label->width())) << label->text().toStdString();
  }
}

// Switched while they are open, the day inspector and the GPS studio's panel take the new
// appearance at once: their fill and their texts, light → dark and back (their fills kept the
// light window colour under texts that turned white).
TEST(NativePhotoMapView, TheSidePanelsFollowAnAppearanceSwitchedWhileTheyAreOpen) {
  Appearance::shared().setMode(QStringLiteral("light"));
  Page p(twoDays());
  p.page->resize(1500, 900);
  ASSERT_TRUE(runUntil([&] { return !p.page->isCompactLayout() && p.page->curatorVisible(); }));
  MapGPSAssistStore gps(p.fake.baseUrl());
  p.page->setGPSStore(gps);
  auto* side = p.page->findChild<QWidget*>(QStringLiteral("map.sidePanel"));
  ASSERT_NE(side, nullptr);
  // The panel's fill inside its trailing padding (on its glass surface, inside the room for its
  // shadow), and a text of it against that fill.
  const auto fill = [](QWidget* panel) {
    QCoreApplication::processEvents();
    const QImage shot = panel->grab().toImage();
    auto* surface = qobject_cast<DSSurfaceFrame*>(panel);
    const int right = surface ? int(surface->surfaceRect().right()) - 6 : shot.width() - 6;
    return shot.pixelColor(right, shot.height() / 2).lightness();
  };
  const auto textOf = [&](const char* name) {
    auto* label = p.page->findChild<QLabel*>(QString::fromLatin1(name));
    return label && label->isVisible() ? label->palette().color(QPalette::WindowText).lightness() : -1;
  };
  for (const char* mode : {"dark", "light"}) {
    Appearance::shared().setMode(QString::fromLatin1(mode));
    const bool dark = Appearance::shared().isDark();
    EXPECT_EQ(fill(side) < 90, dark) << mode << " day inspector";
    // The inspector makes its texts again in the new colours, maybe after more events.
    ASSERT_TRUE(runUntil([&] { return textOf("map.inspector.date") >= 0; })) << mode;
    const int date = textOf("map.inspector.date");
    EXPECT_GT(std::abs(date - fill(side)), 120) << mode << " the day's date on its panel";
  }
  p.page->toggleGPSTagging();
  ASSERT_TRUE(p.page->isGPSTagging());
  for (const char* mode : {"dark", "light"}) {
    Appearance::shared().setMode(QString::fromLatin1(mode));
    const bool dark = Appearance::shared().isDark();
    // The studio's panel may cross over to the new colours in a short transition.
    EXPECT_TRUE(runUntil([&] { return (fill(side) < 90) == dark; })) << mode << " GPS studio";
    const int panelFill = fill(side);
    ASSERT_TRUE(runUntil([&] { return textOf("map.gps.counts") >= 0; })) << mode;
    EXPECT_GT(std::abs(textOf("map.gps.counts") - panelFill), 120) << mode << " the studio's counts on its panel";
  }
  p.page->toggleGPSTagging();
  Appearance::shared().setMode(QStringLiteral("light"));
}

TEST(NativePhotoMapView, GlobeIntroJumpsOutThenFliesOnceAndZoomsGoToTheCanvas) {
  Page p(twoDays());
  ASSERT_TRUE(runUntil([&] { return p.page->selection().didIntro; }));
  p.page->selectDay("2024-05-01");
  p.page->playGlobeIntro();
  QCoreApplication::processEvents();
  p.page->playGlobeIntro();  // a second click within 0.5 s: one flight, the first's target
  EXPECT_EQ(p.page->cameraLabel(), "地球");
  EXPECT_GE(p.page->canvasInput().cameraMove->altitude, 9'000'000);
  EXPECT_LE(p.page->canvasInput().cameraMove->duration, 0.05);
  ASSERT_TRUE(runUntil([&] { return p.page->cameraLabel() == "AI 行程"; }));
  runPastTimer(std::chrono::milliseconds(500));  // the second click's pending step has fired too
  drainEvents();  // the flight's camera reaches the canvas on a zero-time timer, maybe not yet run
  EXPECT_FALSE(p.page->isGlobeFlightPending());
  EXPECT_EQ(p.page->selection().dayID, "2024-05-01");
  EXPECT_NEAR(p.page->canvasInput().cameraMove->altitude, 2600, 1e-6);
  EXPECT_DOUBLE_EQ(p.page->canvasInput().cameraMove->duration, 3.0);

  p.page->zoom(MapZoomDirection::zoomOut);
  ASSERT_TRUE(runUntil([&] { return p.page->canvasInput().zoomCommand.has_value(); }));
  EXPECT_EQ(p.page->canvasInput().zoomCommand->direction, MapZoomDirection::zoomOut);
}

// Over a base map with nothing to add past a level (the offline map past city scale), the
// flights to a day end no deeper than that level, where it still draws coasts, rivers and names,
// not on an empty field; the fly-in's stills are asked for at the same height.
TEST(NativePhotoMapView, FlightsToADayEndWhereTheBaseMapStillHasDetail) {
  auto offline = std::make_shared<FlatTiles>();
  offline->maxZoom = 11;
  Page p(twoDays(), R"({"total_photos":6,"geotagged":6,"pending":0,"ai_pending":0})", FlatTiles::cache(offline));
  ASSERT_TRUE(runUntil([&] { return p.page->selection().didIntro; }));
  const double height = p.page->canvas().height();
  const auto zoomAt = [&](const MapCameraMove& move) {
    return mapcanvas::Camera::zoomForAltitude(move.altitude, move.center.latitude, height);
  };
  // The reveal's camera reaches the canvas on a zero-time timer, maybe not yet run.
  ASSERT_TRUE(runUntil([&] { return p.page->canvasInput().cameraMove.has_value(); }));
  EXPECT_NEAR(zoomAt(*p.page->canvasInput().cameraMove), 11, 1e-6) << "the first reveal's flight";
  std::optional<double> stillsEnd;
  QObject::connect(p.page.get(), &NativePhotoMapView::globeIntroRequested,
                   [&](MapCoordinate, double altitude, const QString&) { stillsEnd = altitude; });
  p.page->playGlobeIntro();
  ASSERT_TRUE(runUntil([&] { return p.page->cameraLabel() == "AI 行程"; }));
  drainEvents();
  const MapCameraMove arrival = *p.page->canvasInput().cameraMove;
  EXPECT_NEAR(zoomAt(arrival), 11, 1e-6) << "the globe's fly-in";
  ASSERT_TRUE(stillsEnd);
  EXPECT_DOUBLE_EQ(*stillsEnd, arrival.altitude);
}

TEST(NativePhotoMapView, YearGrowthLightsTheYearsOneAfterAnother) {
  QByteArray body = twoDays();
  body.replace("2024:05:01", "2022:05:01");  // Shanghai two years earlier
  Page p(body);
  ASSERT_TRUE(runUntil([&] { return p.page->selection().didIntro; }));
  EXPECT_TRUE(p.page->yearScrubber().isHidden());  // a day is selected
  p.page->selectAll();
  ASSERT_FALSE(p.page->yearScrubber().isHidden());
  p.page->toggleYearGrowth();
  EXPECT_EQ(p.page->selection().maxYear, 2022);
  ASSERT_TRUE(runUntil([&] { return p.page->canvasInput().photos.size() == 3; }));  // 2022 only
  ASSERT_TRUE(runUntil([&] { return !p.page->selection().maxYear; }));
  EXPECT_TRUE(p.page->isGrowingYears());  // all years shown for a last 1.25 s
  ASSERT_TRUE(runUntil([&] { return !p.page->isGrowingYears(); }));
  // Stopping midway keeps the year reached.
  p.page->toggleYearGrowth();
  p.page->toggleYearGrowth();
  EXPECT_FALSE(p.page->isGrowingYears());
  EXPECT_EQ(p.page->selection().maxYear, 2022);
}

// The year slider never lies under the status panel (the world view's long status line covered
// it) nor under the toolbox, from the narrowest page to a wide one.
TEST(NativePhotoMapView, TheYearSliderKeepsClearOfTheStatusPanel) {
  QByteArray body = twoDays();
  body.replace("2024:05:01", "2022:05:01");
  Page p(body);
  ASSERT_TRUE(runUntil([&] { return p.page->selection().didIntro; }));
  p.page->selectAll();
  auto* status = p.page->findChild<QWidget*>(QStringLiteral("map.status"));
  ASSERT_NE(status, nullptr);
  for (const int width : {880, 1000, 1200, 1500}) {
    p.page->resize(width, 800);
    drainEvents();
    const QRect years = p.page->yearScrubber().geometry();
    ASSERT_FALSE(p.page->yearScrubber().isHidden()) << width;
    EXPECT_FALSE(years.intersects(status->geometry())) << width;
    EXPECT_FALSE(years.intersects(p.page->toolbox().geometry())) << width;
    EXPECT_TRUE(p.page->canvas().rect().contains(years)) << width;
  }
}

TEST(NativePhotoMapView, EmptyLibraryShowsItsState) {
  Page p(R"({"photos":[]})");
  const auto emptyShown = [&] {
    const auto labels = p.page->findChildren<QLabel*>();
    return std::any_of(labels.begin(), labels.end(),
                       [](QLabel* l) { return l->isVisible() && l->text().startsWith("暂无带定位的照片"); });
  };
  ASSERT_TRUE(runUntil(emptyShown));
  drainEvents();
  EXPECT_FALSE(p.page->selection().didIntro);
  EXPECT_TRUE(p.page->canvasInput().photos.empty());
  EXPECT_TRUE(p.page->stageState().retryShown());  // the library has photos: read GPS again
  // The toolbox's tools that need trips or days are off and say why.
  EXPECT_EQ(p.page->toolbox().toolHint("archive"), "还没有行程：连续几天的拍摄会自动归档");
  EXPECT_EQ(p.page->toolbox().toolHint("play"), "还没有带定位的拍摄日可以回放");
  EXPECT_FALSE(p.page->toolbox().toolEnabled("archive"));
}

TEST(NativePhotoMapView, GpsReadingShowsItsProgressInTheStage) {
  Page p(R"({"photos":[]})",
         R"({"total_photos":10,"geotagged":0,"pending":7,"gps_index":{"running":true,"processed":3,"total":10,"found":1}})");
  ASSERT_TRUE(runUntil([&] { return p.page->stageState().kind() == MapStageState::Kind::reading; }));
  EXPECT_EQ(p.page->stageState().title(), "正在读取拍摄位置");
  EXPECT_FALSE(p.page->stageState().retryShown());
  EXPECT_EQ(p.page->pillText(), p.store->progressLabel());
  // The header's pill carries the reading's bar beside its label.
  EXPECT_TRUE(p.page->pill().showsProgress());
  EXPECT_EQ(p.page->pill().progressValue(), 300);
  EXPECT_EQ(p.page->pill().text(), p.store->progressLabel());
  EXPECT_EQ(p.page->toolbox().toolHint("play"), "正在读取拍摄位置，读到后即可使用");
}

TEST(NativePhotoMapView, AServiceThatStopsIsShownAsSuchNotAsAnEmptyLibrary) {
  ManualClock clock;
  NoMapLibrary library;
  NativeMapStore store(QUrl("http://127.0.0.1:1"), clock, library);
  NativePhotoMapView page(store, nullptr, FlatTiles::cache());
  page.show();  // its first show loads
  ASSERT_TRUE(runUntil([&] { return store.errorMessage().has_value() && !store.isLoading(); }));
  EXPECT_TRUE(runUntil([&] {
    const auto labels = page.findChildren<QLabel*>();
    return std::any_of(labels.begin(), labels.end(),
                       [](QLabel* l) { return l->isVisible() && l->text().startsWith("未能读取带定位的照片"); });
  }));
}

TEST(NativePhotoMapView, SelectedDayShowsItsCuratorAndStoresTheNarrative) {
  Page p(twoDays());
  ASSERT_TRUE(runUntil([&] { return p.page->selection().dayID == "2024-05-02"; }));
  EXPECT_TRUE(p.page->curatorVisible());
  auto& store = p.page->narratives();
  ASSERT_TRUE(runUntil([&] { return store.narrative("2024-05-02", MapAINarrativeStyle::Journal).has_value() &&
                                    store.loading().isEmpty(); }));
  MapAIDayCuratorSection& curator = p.page->curator();
  ASSERT_TRUE(runUntil([&] { return !curator.loadingRowVisible(); }));
  const MapTripNarrative stored = *store.narrative("2024-05-02", MapAINarrativeStyle::Journal);
  EXPECT_EQ(curator.titleText(), stored.title);
  EXPECT_EQ(curator.bodyText(), stored.body);
  EXPECT_EQ(curator.badgeText(), QString::fromUtf8("端侧 AI"));
  EXPECT_TRUE(QFile::exists(MapAICache().cachePath()));

  // Another style shows its text at once and is asked for.
  auto* social = curator.findChild<QPushButton*>("map.curator.style.social");
  ASSERT_TRUE(social);
  QTest::mouseClick(social, Qt::LeftButton);
  EXPECT_EQ(p.page->narrativeStyle(), MapAINarrativeStyle::Social);
  EXPECT_NE(curator.bodyText(), stored.body);
  ASSERT_TRUE(runUntil([&] { return store.narrative("2024-05-02", MapAINarrativeStyle::Social).has_value(); }));

  // Copy: title, a blank line, body.
  curator.copyNarrative();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), curator.titleText() + "\n\n" + curator.bodyText());
  EXPECT_TRUE(curator.copiedFeedback());

  // A highlight or chip hands its photo to the map; the whole world closes the inspector.
  const MapPhotoPoint photo = p.store->points().front();
  curator.onSelectPhoto(photo);
  EXPECT_EQ(p.page->selection().photoID, photo.filePath);
  // All days: the overview recommends one, and its button opens it.
  p.page->selectAll();
  EXPECT_FALSE(p.page->curatorVisible());
  EXPECT_TRUE(p.page->overviewVisible());
  ASSERT_TRUE(p.page->overview().currentStats().featuredDay);
  auto* featured = p.page->overview().findChild<QPushButton*>("map.overview.featured");
  ASSERT_TRUE(featured);
  QTest::mouseClick(featured, Qt::LeftButton);
  EXPECT_EQ(p.page->selection().dayID, p.page->overview().currentStats().featuredDay->id);
  EXPECT_TRUE(p.page->curatorVisible());
}

TEST(NativePhotoMapView, TheFirstPageOfARunOpensOnTheEarthUnderTheCurtain) {
  NativePhotoMapView::forgetGlobeIntroForTests();
  TwoDayStore two;
  NativeMapStore& store = two.store;
  NativePhotoMapView page(store, nullptr, FlatTiles::cache());
  EXPECT_EQ(page.cameraLabel(), "地球");
  EXPECT_FALSE(page.isMapReady());
  EXPECT_DOUBLE_EQ(page.curtain().opacity(), 1);
  // Once the map has drawn the whole world, the curtain is drawn away.
  page.resize(1000, 700);
  page.show();
  ASSERT_TRUE(runUntil([&] { return page.isMapReady(); }));
  ASSERT_TRUE(runUntil([&] { return page.curtain().opacity() == 0 && page.curtain().isHidden(); }));
  // The first snapshot with days flies to the newest under no curtain.
  await(store.load());
  ASSERT_TRUE(runUntil([&] { return page.selection().didIntro; }));
  EXPECT_EQ(page.curtain().opacity(), 0);

  // A later page of the same run starts from its own caption, uncovered.
  NativeMapStore other(two.fake.baseUrl(), two.clock, two.library);
  NativePhotoMapView later(other, nullptr, FlatTiles::cache());
  EXPECT_EQ(later.cameraLabel(), "世界视角");
  EXPECT_EQ(later.curtain().opacity(), 0);
}

// Where an earlier fly-in to `day` would have left its last still.
QString stillPathFor(const MapDay& day) {
  const double final = MapFlightTimeline::ladder(std::max(day.altitude * 0.62, 2600.0)).back();
  const QString dir = MapFlightSnapshotService::defaultCacheDirectory();
  QDir().mkpath(dir);
  return dir + "/" + MapFlightSnapshotService::fileName(day.center, final, false);
}

TEST(NativePhotoMapView, TheRevealAndAChosenDayHoldOnTheFlyInsCachedStill) {
  TwoDayStore two;
  NativeMapStore& store = two.store;
  await(store.load());
  ASSERT_EQ(store.photoSnapshot().days.size(), 2u);
  const MapDay newest = store.photoSnapshot().days[0], older = store.photoSnapshot().days[1];
  QImage red(160, 120, QImage::Format_RGB32), blue = red;
  red.fill(Qt::red);
  blue.fill(Qt::blue);
  ASSERT_TRUE(red.save(stillPathFor(newest)));
  ASSERT_TRUE(blue.save(stillPathFor(older)));

  // Not on screen yet, so the map draws nothing: the intro's day shows on its still meanwhile.
  NativePhotoMapView page(store, nullptr, FlatTiles::cache());
  page.resize(1000, 700);
  ASSERT_TRUE(runUntil([&] { return page.revealStill().hasImage() && page.revealStill().opacity() == 1; }));
  EXPECT_EQ(page.revealStill().image().pixelColor(5, 5), QColor(Qt::red));
  EXPECT_FALSE(page.isMapReady());
  EXPECT_EQ(page.curtain().opacity(), 0);  // the still, not the curtain
  EXPECT_EQ(page.revealStill().geometry(), page.canvas().rect());
  // On screen the live map draws the day and takes over; the still goes.
  page.canvas().mapView().setAnimationsEnabled(false);
  page.show();
  ASSERT_TRUE(runUntil([&] { return page.isMapReady() && !page.revealStill().hasImage(); }));

  // A chosen day: its still covers the map until a drawing within 3 km of it is reported.
  page.hide();
  page.selectDay(older.id);
  ASSERT_TRUE(runUntil([&] { return page.dayStill().hasImage() && page.dayStill().opacity() == 1; }));
  EXPECT_EQ(page.dayStill().image().pixelColor(5, 5), QColor(Qt::blue));
  page.handleRegionReady({older.center.latitude + 0.05, older.center.longitude});  // ~5.6 km away
  EXPECT_EQ(page.dayStillDayID(), older.id);
  page.handleRegionReady({older.center.latitude + 0.02, older.center.longitude});  // ~2.2 km
  EXPECT_FALSE(page.dayStillDayID());
  ASSERT_TRUE(runUntil([&] { return !page.dayStill().hasImage(); }));

  // Never reported (the map is off screen): the still does not stay.
  page.selectDay(older.id);
  ASSERT_TRUE(runUntil([&] { return page.dayStill().hasImage(); }));
  ASSERT_TRUE(runUntil([&] { return !page.dayStill().hasImage(); }));
  // A day never flown to has no still; back to all days clears whatever was pending.
  ASSERT_TRUE(QFile::remove(stillPathFor(newest)));
  page.selectDay(newest.id);
  ASSERT_TRUE(runUntil([&] { return !page.dayStillDayID(); }));
  EXPECT_FALSE(page.dayStill().hasImage());
  page.selectDay(older.id);
  page.selectAll();
  // The still's read has come back (its worker is done and its answer delivered) and was dropped.
  ASSERT_TRUE(runUntilIdle());
  EXPECT_FALSE(page.dayStill().hasImage());
  QFile::remove(stillPathFor(older));
}

TEST(NativePhotoMapView, NarrowPagesFloatTheSidePanelOverTheMap) {
  Page p(twoDays());
  ASSERT_TRUE(runUntil([&] { return p.page->curatorVisible(); }));
  // 1000 wide: the inspector floats over the map and the toolbox keeps to its orb.
  EXPECT_TRUE(p.page->isCompactLayout());
  EXPECT_TRUE(p.page->canvas().isAncestorOf(&p.page->curator()));
  EXPECT_TRUE(p.page->toolbox().inputs().isCompact);
  // Wider: the panel stands beside the map, which gives it its width.
  p.page->resize(1500, 900);
  ASSERT_TRUE(runUntil([&] { return !p.page->isCompactLayout(); }));
  EXPECT_FALSE(p.page->canvas().isAncestorOf(&p.page->curator()));
  EXPECT_TRUE(p.page->curatorVisible());
  ASSERT_TRUE(runUntil([&] { return p.page->canvas().width() <= 1500 - 368; }));
  EXPECT_FALSE(p.page->toolbox().inputs().isCompact);
  // And back.
  p.page->resize(900, 700);
  ASSERT_TRUE(runUntil([&] { return p.page->isCompactLayout(); }));
  EXPECT_TRUE(p.page->canvas().isAncestorOf(&p.page->curator()));
  EXPECT_TRUE(p.page->curatorVisible());
}

// Opening the map loads it again when the launch's load failed, and only then is an empty
// map taken as loaded; a visit that finds the service still away is followed by another try at
// every visit until a load goes through, and by none after that.
TEST(NativePhotoMapView, EachShowLoadsAgainUntilALoadHasGoneThrough) {
  FakeService fake;
  ManualClock clock;
  NoMapLibrary library;
  fake.on("GET", "api/map/stats", {200, R"({"total_photos":6,"geotagged":6,"pending":0,"ai_pending":0})"});
  fake.on("GET", "api/map/photos", {500, R"({"error":"down"})"});
  fake.on("POST", "api/map/ai-enrich", {200, R"({"status":"started"})"});
  NativeMapStore store(fake.baseUrl(), clock, library);
  await(store.load());  // the launch's load
  ASSERT_TRUE(store.photoSnapshot().points.empty());
  NativePhotoMapView page(store, nullptr, FlatTiles::cache());
  page.canvas().mapView().setAnimationsEnabled(false);
  EXPECT_FALSE(page.mapLoadedOnce());
  EXPECT_EQ(page.stageState().kind(), MapStageState::Kind::loading);  // not "empty" before the page's own load
  page.resize(1000, 700);
  page.show();
  ASSERT_TRUE(runUntil([&] { return page.mapLoadedOnce() && !store.isLoading(); }));
  EXPECT_EQ(fake.count("GET", "api/map/photos"), 2);
  EXPECT_TRUE(store.photoSnapshot().points.empty());
  page.hide();
  fake.on("GET", "api/map/photos", {200, twoDays()});
  page.show();
  ASSERT_TRUE(runUntil([&] { return !store.photoSnapshot().points.empty(); }));
  EXPECT_EQ(fake.count("GET", "api/map/photos"), 3);
  drainEvents();
  page.hide();
  page.show();
  drainEvents();
  EXPECT_EQ(fake.count("GET", "api/map/photos"), 3);
}

// The status panel in three parts: what the camera shows, the day's place found for it (in the
// accent colour), and the map's counts.
TEST(NativePhotoMapView, StatusPanelShowsCameraPlaceAndCounts) {
  Page p(twoDays());
  auto* status = p.page->canvas().findChild<MapStatusPanel*>(QStringLiteral("map.status"));
  ASSERT_NE(status, nullptr);
  ASSERT_TRUE(runUntil([&] { return p.page->selection().dayID == "2024-05-02"; }));
  p.page->selectDay("2024-05-02");
  ASSERT_TRUE(runUntil([&] { return status->placeText() == QStringLiteral("· 杭州"); }));
  EXPECT_EQ(status->state(), MapStatusPanel::State::counts);
  EXPECT_TRUE(p.page->statusText().startsWith(QStringLiteral("AI 行程 · 杭州  2 天 · ")));
  auto* place = status->findChild<QLabel*>(QStringLiteral("map.status.place"));
  ASSERT_NE(place, nullptr);
  EXPECT_EQ(place->palette().color(QPalette::WindowText), DS::Color::accent.current());
  // The whole world: no place.
  p.page->selectAll();
  EXPECT_TRUE(status->placeText().isEmpty());
  EXPECT_TRUE(p.page->statusText().startsWith(QStringLiteral("世界全图  ")));

  // A playback names its place only while it runs: the next day chosen reads its own. What the
  // playback had to say as it ended (a tile banner still up) stays in the line until then.
  p.page->selectDay("2024-05-02");
  p.page->playback().togglePlayback();
  ASSERT_TRUE(p.page->playback().isPlaying());
  ASSERT_TRUE(runUntil([&] { return p.page->playback().placeName() == QStringLiteral("杭州"); }));
  auto* tracker = p.page->findChild<MapTileReadinessTracker*>();
  ASSERT_NE(tracker, nullptr);
  tracker->mapDidFailLoading(QStringLiteral("offline"));
  p.page->playback().togglePlayback();
  EXPECT_FALSE(p.page->playback().isPlaying());
  EXPECT_TRUE(p.page->statusText().endsWith(QStringLiteral("已继续回放"))) << p.page->statusText().toStdString();
  EXPECT_FALSE(p.page->statusText().contains(QStringLiteral(" 天 · "))) << "in the place of the counts";
  p.page->selectDay("2024-05-01");
  ASSERT_TRUE(runUntil([&] { return !status->placeText().isEmpty(); }));
  EXPECT_NE(status->placeText(), QStringLiteral("· 杭州"));
  EXPECT_TRUE(p.page->statusText().contains(QStringLiteral("2 天 · "))) << p.page->statusText().toStdString();
}

// Space stands aside while the trip archive is open.
TEST(NativePhotoMapView, SpaceStandsAsideWhileASheetIsOpen) {
  Page p(twoDays());
  ASSERT_TRUE(runUntil([&] { return p.page->selection().photoID.has_value(); }));
  p.page->openArchive();
  ASSERT_NE(p.page->archiveSheet(), nullptr);
  p.page->previewSelectedPhoto();
  drainEvents();
  EXPECT_EQ(p.page->previewSheet(), nullptr);
  p.page->archiveSheet()->reject();
  ASSERT_TRUE(runUntil([&] { return p.page->archiveSheet() == nullptr; }));
  p.page->previewSelectedPhoto();
  ASSERT_TRUE(runUntil([&] { return p.page->previewSheet() != nullptr; }));
  p.page->previewSheet()->reject();
}

// The paper layer lies over the map, under its controls: 0.065 strong by day, 0.05 by night.
TEST(NativePhotoMapView, PaperLiesOverTheMapByAppearance) {
  std::vector<std::pair<bool, double>> painted;
  MapStageBorder::setPaperPainter([&](QPainter&, const QRectF& area, bool dark, double intensity) {
    if (!area.isEmpty()) painted.emplace_back(dark, intensity);
  });
  for (const char* mode : {"light", "dark"}) {
    Appearance::shared().setMode(QString::fromLatin1(mode));
    painted.clear();
    Page p(twoDays());
    auto* border = p.page->canvas().findChild<MapStageBorder*>();
    ASSERT_NE(border, nullptr);
    ASSERT_FALSE(border->size().isEmpty());
    border->grab();
    ASSERT_FALSE(painted.empty()) << mode;
    const bool dark = Appearance::shared().isDark();
    EXPECT_EQ(painted.back(), std::make_pair(dark, dark ? 0.05 : 0.065)) << mode;
    // Under the map's buttons.
    auto* controls = p.page->canvas().findChild<QWidget*>(QStringLiteral("map.controls"));
    ASSERT_NE(controls, nullptr);
    const QObjectList& stack = p.page->canvas().children();
    EXPECT_LT(stack.indexOf(border), stack.indexOf(controls));
    EXPECT_EQ(controls->pos(), QPoint(12, 12));  // the top leading corner, 12 in
  }
  MapStageBorder::setPaperPainter(nullptr);
  Appearance::shared().setMode(QStringLiteral("light"));
}

// The status line's state by what runs: GPS reading in the secondary colour, the system library's
// places in the accent, else the counts (medium weight, secondary).
TEST(MapStatusPanel, StateLineColoursByWhatRuns) {
  MapStatusPanel panel;
  auto* line = panel.findChild<QLabel*>(QStringLiteral("map.status.line"));
  ASSERT_NE(line, nullptr);
  const struct {
    MapStatusPanel::State state;
    const char* text;
    QColor colour;
    QFont::Weight weight;
  } cases[] = {
      {MapStatusPanel::State::readingGPS, "正在从原片 EXIF 读取拍摄位置…", DS::System::secondaryLabel.current(), QFont::Normal},
      {MapStatusPanel::State::importingLocations, "正在读取系统相册里的地点…", DS::Color::accent.current(), QFont::Normal},
      {MapStatusPanel::State::counts, "2 天 · 1 段路线 · 6 个定位点", DS::System::secondaryLabel.current(), QFont::Medium},
  };
  for (const auto& c : cases) {
    panel.setContent(QStringLiteral("世界全图"), QString(), c.state, QString::fromUtf8(c.text));
    EXPECT_EQ(line->palette().color(QPalette::WindowText), c.colour) << c.text;
    EXPECT_EQ(line->font().weight(), c.weight) << c.text;
    EXPECT_EQ(panel.text(), QStringLiteral("世界全图  ") + QString::fromUtf8(c.text));
  }
}

namespace {

// A day with photos to place on 2 May (Hangzhou, between two located photos) for the studio.
QByteArray missingOnSecondMay() {
  const QJsonObject photo{{"file_path", "/p/x.jpg"}, {"capture_time", "2024-05-02 10:30:00"}};
  const QJsonObject anchor{{"latitude", 30.26}, {"longitude", 120.15}, {"file_path", "/p/hz0.jpg"},
                           {"capture_time", "2024-05-02 10:00:00"}};
  const QJsonObject cluster{{"id", "local-2024-05-02-0"}, {"date", "2024-05-02"}, {"photos", QJsonArray{photo}},
                            {"prev_anchor", anchor}, {"confidence", "high"}, {"suggested_lat", 30.26}, {"suggested_lon", 120.15}};
  return QJsonDocument(QJsonObject{{"total_missing_photos", 1}, {"inferable_photos", 1}, {"clusters", QJsonArray{cluster}}})
      .toJson(QJsonDocument::Compact);
}

// Photos to place on 1 May (a day of the map) and on 20 April (no day of the map).
QByteArray missingOnFirstMayAndTwentiethApril() {
  QJsonArray clusters;
  for (const QString& day : {QStringLiteral("2024-05-01"), QStringLiteral("2024-04-20")}) {
    clusters.append(QJsonObject{{"id", "local-" + day + "-0"}, {"date", day},
                                {"photos", QJsonArray{QJsonObject{{"file_path", "/p/" + day + ".jpg"}, {"capture_time", day + " 10:30:00"}}}},
                                {"prev_anchor", QJsonObject{{"latitude", 31.23}, {"longitude", 121.47}, {"capture_time", day + " 10:00:00"}}}});
  }
  return QJsonDocument(QJsonObject{{"total_missing_photos", 2}, {"clusters", clusters}}).toJson(QJsonDocument::Compact);
}

}  // namespace

// The timeline highlights the studio's day: opened on a day without photos to place, the studio
// shows the nearest day and the timeline goes with it; the studio's own day pills move it too,
// and a day the map has no chip for highlights none.
TEST(NativePhotoMapView, TheTimelineHighlightsTheStudiosDay) {
  Page p(twoDays());
  p.fake.on("GET", "api/map/missing-gps", {200, missingOnFirstMayAndTwentiethApril()});
  ASSERT_TRUE(runUntil([&] { return p.page->selection().dayID == "2024-05-02"; }));
  MapGPSAssistStore gps(p.fake.baseUrl());
  p.page->setGPSStore(gps);
  const auto highlighted = [&] {
    QStringList ids;
    for (MapDayChip* chip : p.page->findChild<MapRouteTimeline*>()->chips()) {
      if (chip->isSelected()) ids << chip->dayID();
    }
    return ids;
  };
  p.page->toolbox().onOpenGPSDirect();
  ASSERT_TRUE(runUntil([&] { return gps.selectedClusterID() == "local-2024-05-01-0"; }));
  ASSERT_TRUE(runUntil([&] { return highlighted() == QStringList{"2024-05-01"}; }));
  EXPECT_EQ(p.page->selection().dayID, "2024-05-01");
  EXPECT_TRUE(p.page->isGPSTagging()) << "following the studio keeps it open";

  gps.selectDay("2024-04-20");
  ASSERT_TRUE(runUntil([&] { return highlighted().isEmpty(); }));
  EXPECT_FALSE(p.page->selection().dayID);
  EXPECT_TRUE(p.page->isGPSTagging());
  gps.selectDay("2024-05-01");
  ASSERT_TRUE(runUntil([&] { return highlighted() == QStringList{"2024-05-01"}; }));

  // The studio's day comes onto the timeline with the map's next photos (one of them placed).
  gps.selectDay("2024-04-20");
  ASSERT_TRUE(runUntil([&] { return highlighted().isEmpty(); }));
  QJsonObject photos = QJsonDocument::fromJson(twoDays()).object();
  QJsonArray list = photos.value("photos").toArray();
  list.append(QJsonObject{{"file_path", "/p/2024-04-20.jpg"}, {"file_name", "2024-04-20.jpg"},
                          {"capture_time", "2024:04:20 10:30:00"}, {"latitude", 31.23}, {"longitude", 121.47}});
  photos.insert("photos", list);
  p.fake.on("GET", "api/map/photos", {200, QJsonDocument(photos).toJson(QJsonDocument::Compact)});
  await(p.store->reloadAfterGPSWrite());
  ASSERT_TRUE(runUntil([&] { return highlighted() == QStringList{"2024-04-20"}; }));
  EXPECT_TRUE(p.page->isGPSTagging());
}

// The studio opens on the chosen day, follows the timeline while it has photos to place there,
// closes for a day without any and for the whole world, leaves no cluster chosen when it closes,
// draws routes alone while open, ignores photo pins and reloads the map after every write.
TEST(NativePhotoMapView, TheGPSStudioFollowsTheTimelineAndReloadsAfterAWrite) {
  Page p(twoDays());
  p.fake.on("GET", "api/map/missing-gps", {200, missingOnSecondMay()});
  ASSERT_TRUE(runUntil([&] { return p.page->selection().didIntro; }));
  MapGPSAssistStore gps(p.fake.baseUrl());
  p.page->setGPSStore(gps);
  EXPECT_EQ(p.page->visualLayerMode(), MapVisualLayerMode::both) << "routes and the heat glow while browsing";

  p.page->toolbox().onOpenGPSDirect();  // the badge: the studio on the chosen day
  ASSERT_TRUE(p.page->isGPSTagging());
  ASSERT_TRUE(runUntil([&] { return gps.selectedClusterID() == "local-2024-05-02-0"; }));
  EXPECT_EQ(gps.selectedDate(), "2024-05-02");
  EXPECT_EQ(p.page->visualLayerMode(), MapVisualLayerMode::routes);
  ASSERT_TRUE(runUntil([&] { return p.page->canvasInput().visualLayerMode == MapVisualLayerMode::routes; }));

  // A photo pin chooses nothing while photos are placed.
  const std::optional<QString> chosen = p.page->selection().photoID;
  emit p.page->canvas().photoSelected(p.store->points().back());
  EXPECT_EQ(p.page->selection().photoID, chosen);

  // Space is the studio's: its quick look opens, not the map's preview behind it; in the quick
  // look's window Space closes it.
  ASSERT_TRUE(p.page->selection().photoID.has_value());
  ASSERT_TRUE(WindowKeys::activate(*p.page));
  QTest::keyClick(p.page->windowHandle(), Qt::Key_Space);
  drainEvents();
  EXPECT_EQ(p.page->previewSheet(), nullptr);
  QWidget* look = p.page->gpsPanel()->quickLook();
  EXPECT_TRUE(look->isVisible());
  ASSERT_TRUE(WindowKeys::activate(*look));
  QTest::keyClick(look->windowHandle(), Qt::Key_Space);
  EXPECT_FALSE(look->isVisible());

  // The same day on the timeline: the studio stays and the camera stays with it.
  drainEvents();
  const QUuid camera = p.page->canvasInput().cameraMove ? p.page->canvasInput().cameraMove->token : QUuid();
  p.page->selectDay("2024-05-02");
  drainEvents();
  EXPECT_TRUE(p.page->isGPSTagging());
  EXPECT_EQ(p.page->canvasInput().cameraMove ? p.page->canvasInput().cameraMove->token : QUuid(), camera);
  // A day without photos to place closes it, its cluster let go.
  p.page->selectDay("2024-05-01");
  EXPECT_FALSE(p.page->isGPSTagging());
  EXPECT_TRUE(gps.selectedClusterID().isEmpty());
  EXPECT_EQ(p.page->visualLayerMode(), MapVisualLayerMode::both);

  // The tool opens it on the day chosen now; the whole world closes it.
  p.page->selectDay("2024-05-02");
  p.page->toggleGPSTagging();
  ASSERT_TRUE(runUntil([&] { return gps.selectedClusterID() == "local-2024-05-02-0"; }));
  p.page->selectAll();
  EXPECT_FALSE(p.page->isGPSTagging());
  EXPECT_TRUE(gps.selectedClusterID().isEmpty());

  // Its close button lets the cluster go as well.
  p.page->toggleGPSTagging();
  ASSERT_TRUE(runUntil([&] { return !gps.selectedClusterID().isEmpty(); }));
  emit p.page->gpsPanel()->closeRequested();
  EXPECT_FALSE(p.page->isGPSTagging());
  EXPECT_TRUE(gps.selectedClusterID().isEmpty());
  // The panel leaves with its spring; then the inspector takes its place again.
  EXPECT_TRUE(p.page->gpsPanel()->isDisappearing());
  ASSERT_TRUE(runUntil([&] { return p.page->gpsPanel()->isHidden(); }));
  EXPECT_FALSE(p.page->findChild<QScrollArea*>("map.inspector")->isHidden());

  // A write shows on the map at once: its photos are asked for again.
  const int before = p.fake.count("GET", "api/map/photos");
  emit gps.didWriteGPS();
  ASSERT_TRUE(runUntil([&] { return p.fake.count("GET", "api/map/photos") > before; }));
}
