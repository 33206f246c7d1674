#include "core/Paths.h"
#include "map/MapGPSAssistStore.h"
#include "map/MapGPSClusterCard.h"
#include "map/MapGPSQuickLookSheet.h"
#include "map/MapGPSTaggingPanel.h"

#include "MapServiceFixture.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace {

using MapGPSTaggingPanelTest = MapServiceFixture;

TEST_F(MapGPSTaggingPanelTest, CountsDayPillsCardsAndTheQuickLookKeys) {
  QDir(Paths::coldCacheDir() + "/gps_missing").removeRecursively();
  photo("Day/a.jpg", QStringLiteral("2024:05:02 09:00:00"), kShanghai);
  photo("Day/b.jpg", QStringLiteral("2024:05:02 09:10:00"));
  photo("Day/c.jpg", QStringLiteral("2024:05:02 09:20:00"));
  photo("Other/e.jpg", QStringLiteral("2024:04:01 15:00:00"));
  scan();

  MapGPSAssistStore store(service.baseUrl());
  MapGPSTaggingPanel panel(store);
  panel.resize(MapGPSTaggingPanel::kWidth, 700);
  panel.show();
  await(store.load());
  EXPECT_EQ(panel.findChild<QLabel*>("map.gps.counts")->text(), "待补 3 张 · AI 可推断 2 张");
  const auto pills = panel.findChildren<QPushButton*>("map.gps.day");
  ASSERT_EQ(pills.size(), 2);
  EXPECT_TRUE(pills[0]->isChecked());

  auto cards = panel.findChildren<MapGPSClusterCard*>();
  ASSERT_EQ(cards.size(), 1);
  const int closedHeight = cards[0]->heightForWidth(340);
  QTest::mouseClick(cards[0], Qt::LeftButton, {}, QPoint(40, 20));
  EXPECT_EQ(store.selectedClusterID(), "local-2024-05-02-0");
  EXPECT_TRUE(cards[0]->isOpen());
  EXPECT_GT(cards[0]->heightForWidth(340), closedHeight);
  EXPECT_EQ(store.selectedPhotoPaths().size(), 2);
  EXPECT_EQ(panel.findChild<QLabel*>("map.gps.pick.title")->text(), "AI 已为您选定建议落点");
  EXPECT_TRUE(panel.findChild<QLabel*>("map.gps.pick.detail")->text().endsWith("· 点击地图或拖标微调"));
  store.setTrackpadPanPickMode(true);
  EXPECT_TRUE(panel.findChild<QLabel*>("map.gps.pick.detail")->text().endsWith("· 双指滑图对准中心"));
  store.setTrackpadPanPickMode(false);

  // Space opens the focused photo large; the arrows step through the cluster, not past its ends.
  QTest::keyClick(&panel, Qt::Key_Space);
  ASSERT_TRUE(panel.quickLook()->isVisible());
  EXPECT_EQ(panel.quickLook()->currentPath(), path("Day/b.jpg"));
  QTest::keyClick(&panel, Qt::Key_Right);
  EXPECT_EQ(panel.quickLook()->currentPath(), path("Day/c.jpg"));
  EXPECT_EQ(store.focusedPhotoPath(), path("Day/c.jpg"));
  QTest::keyClick(&panel, Qt::Key_Right);
  EXPECT_EQ(panel.quickLook()->currentPath(), path("Day/c.jpg"));
  QTest::keyClick(&panel, Qt::Key_Space);
  EXPECT_FALSE(panel.quickLook()->isVisible());

  // The other day lists its cluster; a hidden panel leaves Space to the rest of the program.
  pills[1]->click();
  EXPECT_EQ(store.selectedDate(), "2024-04-01");
  EXPECT_EQ(panel.findChildren<MapGPSClusterCard*>().size(), 1);
  panel.hide();
  QWidget other;
  other.show();
  QTest::keyClick(&other, Qt::Key_Space);
  EXPECT_FALSE(panel.quickLook()->isVisible());
}

}  // namespace
