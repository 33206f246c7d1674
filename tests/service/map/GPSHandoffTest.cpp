#include "core/CrossModuleHandoffCoordinator.h"
#include "gallery/HandoffScopeBanner.h"
#include "map/MapGPSAssistStore.h"
#include "map/MapGPSHandoffReceiver.h"
#include "map/MapGPSTaggingPanel.h"
#include "design/DSConfirmBox.h"

#include <QAbstractButton>
#include <QMessageBox>

#include "MapServiceFixture.h"

namespace {

using GPSHandoffTest = MapServiceFixture;

// A gallery selection handed to the studio: the panel opens on its photos without GPS, with
// the scope banner; leaving the scope lists the whole library again. While a chosen position
// waits to be written, a new set is asked about first.
TEST_F(GPSHandoffTest, AHandedSetOpensThePanelOnItsPhotosWithoutGPS) {
  photo("Day/a.jpg", QStringLiteral("2024:05:02 09:00:00"), kShanghai);
  photo("Day/b.jpg", QStringLiteral("2024:05:02 09:10:00"));
  photo("Day/c.jpg", QStringLiteral("2024:05:02 09:20:00"), kShanghai);
  photo("Other/d.jpg", QStringLiteral("2024:04:01 15:00:00"));
  scan();
  auto& coordinator = CrossModuleHandoffCoordinator::shared();
  coordinator.clear(HandoffTarget::gps);

  MapGPSAssistStore store(service.baseUrl());
  MapGPSTaggingPanel panel(store);
  panel.resize(MapGPSTaggingPanel::kWidth, 800);
  bool shown = false;
  MapGPSHandoffReceiver receiver(store, {[&] { return shown; }, [&] {
                                           shown = true;
                                           panel.show();
                                         }},
                                 &panel);
  coordinator.dispatch(HandoffSource::gallerySelection, HandoffTarget::gps, {},
                       {path("Day/a.jpg"), path("Day/b.jpg")});
  ASSERT_TRUE(shown);
  ASSERT_TRUE(runUntil([&] { return store.activeHandoffToken().has_value() && !store.isLoading(); }));
  EXPECT_EQ(store.totalMissing(), 1);
  EXPECT_EQ(store.handoffAcceptedCount(), 1);
  EXPECT_FALSE(store.handoffExcludedSummary().isEmpty()) << "the located photo is left out with its reason";
  ASSERT_EQ(store.visibleClusters().size(), 1u);
  EXPECT_EQ(store.visibleClusters()[0].photos[0].filePath, path("Day/b.jpg"));
  EXPECT_TRUE(panel.handoffBanner()->isVisible());
  EXPECT_EQ(panel.handoffBanner()->acceptedText(), HandoffScopeBanner::acceptedText(1));

  // A forced-free load keeps the scope; leaving it lists the whole library.
  await(store.load());
  EXPECT_EQ(store.totalMissing(), 1);
  store.clearHandoffScope(true);
  EXPECT_FALSE(coordinator.token(HandoffTarget::gps));
  ASSERT_TRUE(runUntil([&] { return !store.isLoading() && store.totalMissing() == 2; }));
  EXPECT_FALSE(panel.handoffBanner()->isVisible());

  // With a position chosen and not written, the next set waits for the user's answer.
  store.selectCluster(store.visibleClusters()[0].id);
  store.pickCoordinateOnMap({31.2, 121.4});
  coordinator.dispatch(HandoffSource::gallerySelection, HandoffTarget::gps, {}, {path("Other/d.jpg")});
  ASSERT_TRUE(receiver.pending().has_value());
  EXPECT_FALSE(store.activeHandoffToken());
  QMessageBox* prompt = receiver.prompt();
  ASSERT_TRUE(prompt);
  EXPECT_EQ(prompt->text(), "切换 GPS 补定位范围？");
  EXPECT_EQ(prompt->informativeText(),
            "当前正在执行定位写入或已手动选定地图坐标。确认后将只筛出来自照片库选中且缺 GPS 的照片（不会自动写入 EXIF）。");
  QStringList buttons;
  for (QAbstractButton* button : prompt->buttons()) buttons << button->text();
  buttons.sort();
  EXPECT_EQ(buttons, QStringList({"保留当前定位工作", "加载流转集合（1 项）"}));
  // A newer set while the question is up takes its place in the same question.
  coordinator.dispatch(HandoffSource::cullKeptSet, HandoffTarget::gps, {}, {path("Other/d.jpg"), path("Day/b.jpg")});
  EXPECT_EQ(receiver.prompt(), prompt);
  EXPECT_EQ(DSConfirmBox::actionButton(*prompt)->text(), "加载流转集合（2 项）");
  EXPECT_TRUE(prompt->informativeText().contains("来自选片台保留且缺 GPS"));
  coordinator.dispatch(HandoffSource::gallerySelection, HandoffTarget::gps, {}, {path("Other/d.jpg")});
  DSConfirmBox::actionButton(*prompt)->click();
  ASSERT_TRUE(runUntil([&] { return store.activeHandoffToken().has_value() && !store.isLoading(); }));
  EXPECT_EQ(store.totalMissing(), 1);
  EXPECT_EQ(store.visibleClusters()[0].date, "2024-04-01");
  store.clearHandoffScope(false);
}

TEST_F(GPSHandoffTest, AnExpiredSetShowsAnEmptyStudioAndLoadsNothingElse) {
  MapGPSAssistStore store(service.baseUrl());
  HandoffToken token;
  token.id = QUuid::createUuid();
  token.target = HandoffTarget::gps;
  await(store.loadHandoffScope(token));
  EXPECT_TRUE(store.activeHandoffToken().has_value());
  EXPECT_EQ(store.handoffExcludedSummary(), "流转会话引用已失效或为空，未回退加载整库");
  EXPECT_TRUE(store.clusters().empty());
  store.clearHandoffScope(false);
}

}  // namespace
