#include "MapCanvasTestSupport.h"

#include "map/MapBottomControlsGeometry.h"
#include "map/MapFlightShowcaseCard.h"
#include "map/MapFloatingGlassOrbMenu.h"
#include "map/MapRouteInspector.h"
#include "map/MapRoutePlayback.h"
#include "map/MapTravelerWalkerEngine.h"
#include "map/NativeMapCanvas.h"
#include "map/NativeMapStore.h"
#include "map/NativePhotoMapView.h"
#include "map/WalkingTravelerAnnotation.h"

#include "core/Settings.h"
#include "design/Appearance.h"

#include "EventLoop.h"
#include "FakeService.h"
#include "ManualClock.h"

#include <QHideEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

// 2 May: six stops across Shanghai, 90 min apart (the first with the most photos); 1 May: Hangzhou.
QByteArray sixStopsAndAnotherCity() {
  QJsonArray list;
  auto add = [&](const QString& name, const QString& time, double lat, double lon) {
    list.append(QJsonObject{{"file_path", "/p/" + name}, {"file_name", name}, {"capture_time", time},
                            {"latitude", lat}, {"longitude", lon}, {"sharpness_score", 10}});
  };
  for (int stop = 0; stop < 6; ++stop) {
    for (int k = 0; k < (stop == 0 ? 5 : 2); ++k) {
      const int minutes = 8 * 60 + stop * 90 + k * 5;
      add(QString("sh%1-%2.jpg").arg(stop).arg(k), QString("2024:05:02 %1:%2:00").arg(minutes / 60, 2, 10, QChar('0')).arg(minutes % 60, 2, 10, QChar('0')),
          31.20 + stop * 0.02, 121.47 + (stop % 2) * 0.01);
    }
  }
  for (int k = 0; k < 3; ++k) add(QString("hz%1.jpg").arg(k), QString("2024:05:01 1%1:00:00").arg(k), 30.25, 120.15);
  return QJsonDocument(QJsonObject{{"photos", list}}).toJson(QJsonDocument::Compact);
}

struct RoutePage {
  FakeService fake;
  ManualClock clock;
  NoMapPhotoLibrary library;
  std::unique_ptr<NativeMapStore> store;
  std::unique_ptr<NativePhotoMapView> page;

  RoutePage() {
    fake.on("GET", "api/map/stats", {200, R"({"total_photos":20,"geotagged":20,"pending":0,"ai_pending":0})"});
    fake.on("GET", "api/map/photos", {200, sixStopsAndAnotherCity()});
    fake.on("POST", "api/map/backfill", {200, R"({"status":"started"})"});
    fake.on("POST", "api/map/ai-enrich", {200, R"({"status":"started"})"});
    store = std::make_unique<NativeMapStore>(fake.baseUrl(), clock, library);
    page = std::make_unique<NativePhotoMapView>(*store, nullptr, FlatTiles::cache());
    page->canvas().mapView().setAnimationsEnabled(false);
    page->resize(1100, 760);
    page->show();
    await(store->load());
  }
  bool travellerOnMap() {
    const auto& all = page->canvas().mapView().annotations();
    return std::any_of(all.begin(), all.end(), [](const mapcanvas::AnnotationPtr& a) {
      return dynamic_cast<WalkingTravelerAnnotation*>(a.get()) != nullptr;
    });
  }
};

TEST(NativePhotoMapViewRoute, InspectorListsTheDayAndPlaybackWalksIt) {
  RoutePage p;
  ASSERT_TRUE(runUntil([&] { return p.page->selection().dayID == "2024-05-02"; }));
  MapRouteInspector& inspector = p.page->routeInspector();
  ASSERT_TRUE(runUntil([&] { return inspector.showsDay(); }));
  EXPECT_EQ(inspector.stopRowTitles().size(), 6);
  EXPECT_EQ(inspector.stopsCountText(), "6 段");
  EXPECT_EQ(inspector.photosCountText(), "15 张");

  // "回览": the card shows the first stop, the traveller stands on the map.
  p.page->playback().togglePlayback();
  EXPECT_TRUE(p.page->playback().isPlaying());
  EXPECT_EQ(p.page->cameraLabel(), "徒步回放");
  ASSERT_TRUE(runUntil([&] { return p.travellerOnMap(); }));
  EXPECT_TRUE(p.page->showsPlaybackControls());
  EXPECT_EQ(p.page->showcaseCard().headerText(), "徒步回放 · 第 1/6 站");
  // It walks on to the second stop.
  ASSERT_TRUE(runUntil([&] { return p.page->playback().stepIndex() == 1; }));
  ASSERT_TRUE(runUntil([&] { return p.page->walker().isWalking(); }));

  // Minimising freezes it; restoring goes on.
  p.page->showMinimized();
  ASSERT_TRUE(runUntil([&] { return p.page->playback().isPausedForBackground(); }));
  EXPECT_FALSE(p.page->walker().isWalking());
  p.page->showNormal();
  ASSERT_TRUE(runUntil([&] { return p.page->walker().isWalking(); }));

  // Another tab: playback ends and the traveller leaves the map.
  p.page->hide();
  EXPECT_FALSE(p.page->playback().isPlaying());
  EXPECT_FALSE(p.travellerOnMap());
  EXPECT_FALSE(p.page->showsPlaybackControls());

  // Paused, then the page goes away: nothing is left waiting on it.
  p.page->show();
  p.page->playback().togglePlayback();
  ASSERT_TRUE(runUntil([&] { return p.travellerOnMap(); }));
  p.page->playback().pauseForBackground();
  p.page.reset();
  drainEvents();  // what it posted and its deferred deletes find nothing gone
}

TEST(NativePhotoMapViewRoute, BottomControlsSpringIntoThePlaybackBandAndNeverStopHalfway) {
  RoutePage p;
  ASSERT_TRUE(runUntil([&] { return p.page->selection().dayID == "2024-05-02"; }));
  QWidget& globe = p.page->playbackGlobe();
  QWidget& card = p.page->showcaseCard();
  QWidget& toolbox = p.page->toolbox();
  QWidget* status = p.page->canvas().findChild<QWidget*>("map.status");
  ASSERT_TRUE(status);
  const QRect statusPlace = status->geometry();
  EXPECT_TRUE(status->isVisible());
  EXPECT_FALSE(globe.isVisible());

  // Playback starts: the globe button grows out of the status panel's place.
  p.page->playback().togglePlayback();
  ASSERT_TRUE(p.page->showsPlaybackControls());
  EXPECT_TRUE(p.page->isSwitchingBottomLayout());
  EXPECT_FALSE(status->isVisible());
  EXPECT_EQ(globe.geometry().bottomLeft(), statusPlace.bottomLeft());
  EXPECT_GE(card.geometry().top(), p.page->canvas().height());  // still below the edge
  ASSERT_TRUE(runUntil([&] { return !p.page->isSwitchingBottomLayout(); }));
  const QSize stage = p.page->canvas().size();
  EXPECT_EQ(globe.geometry(), QRect(14, stage.height() - 16 - 46, 46, 46));
  // The toolbox is folded and sits in the band's right slot, not where the browsing layout had it.
  EXPECT_TRUE(p.page->toolbox().inputs().isCompact);
  EXPECT_EQ(toolbox.geometry().bottomRight(), QPoint(stage.width() - 14 - 1, stage.height() - 16 - 1));
  EXPECT_EQ(card.geometry().bottom(), stage.height() - 16 - 1);
  EXPECT_FALSE(card.geometry().intersects(toolbox.geometry()) || card.geometry().intersects(globe.geometry()));
  EXPECT_FALSE(card.graphicsEffect());  // the fade is gone once the card is up

  // Stopped: the controls go back, the status panel returns at the end.
  p.page->playback().togglePlayback();
  EXPECT_TRUE(p.page->isSwitchingBottomLayout());
  EXPECT_TRUE(globe.isVisible());
  ASSERT_TRUE(runUntil([&] { return !p.page->isSwitchingBottomLayout(); }));
  EXPECT_FALSE(globe.isVisible());
  EXPECT_FALSE(card.isVisible());
  EXPECT_TRUE(status->isVisible());
  EXPECT_EQ(status->geometry().bottomLeft(), statusPlace.bottomLeft());
  EXPECT_EQ(toolbox.geometry().bottomRight(), QPoint(stage.width() - 14 - 1, stage.height() - 30 - 1));

  // Left for another tab halfway through the switch: it ends at once in the browsing layout, and
  // coming back finds nothing moving and nothing halfway.
  p.page->playback().togglePlayback();
  ASSERT_TRUE(runUntil([&] { return card.geometry().top() < p.page->canvas().height(); }));  // on its way up
  ASSERT_TRUE(p.page->isSwitchingBottomLayout());
  p.page->hide();
  EXPECT_FALSE(p.page->isSwitchingBottomLayout());
  p.page->show();
  drainEvents();
  EXPECT_FALSE(p.page->isSwitchingBottomLayout());
  EXPECT_FALSE(globe.isVisible());
  EXPECT_FALSE(card.isVisible());
  EXPECT_TRUE(status->isVisible());
  EXPECT_EQ(status->geometry().bottomLeft(), statusPlace.bottomLeft());
  EXPECT_EQ(toolbox.geometry().bottomRight(), QPoint(stage.width() - 14 - 1, stage.height() - 30 - 1));

  // With reduced motion the layouts swap at once.
  Settings::shared().setValue(Appearance::kReduceMotionKey, true);
  p.page->playback().togglePlayback();
  EXPECT_FALSE(p.page->isSwitchingBottomLayout());
  EXPECT_EQ(globe.geometry(), QRect(14, stage.height() - 16 - 46, 46, 46));
  EXPECT_FALSE(status->isVisible());
  p.page->playback().togglePlayback();
  EXPECT_FALSE(p.page->isSwitchingBottomLayout());
  EXPECT_FALSE(globe.isVisible());
  EXPECT_TRUE(status->isVisible());
  Settings::shared().remove(Appearance::kReduceMotionKey);
}

}  // namespace
