#include "map/MapFloatingGlassOrbMenu.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

TEST(MapFloatingGlassOrbMenu, ToolsCollapseFirstAndRunOnlyWhenTheyCan) {
  MapFloatingGlassOrbMenu menu;
  QStringList calls;
  menu.onOpenArchive = [&] { calls << "archive"; };
  menu.onToggleGPS = [&] { calls << "gps"; };
  menu.onOpenStudio = [&] { calls << "studio"; };
  menu.onTogglePlayback = [&] { calls << "play"; };
  menu.setInputs({.archiveTripCount = 0, .hasDays = false});
  EXPECT_EQ(menu.size(), QSize(46, 46));
  EXPECT_EQ(menu.orbSymbol(), "safari");
  for (const char* id : {"archive", "gps", "studio", "play"}) {
    menu.expand();
    EXPECT_EQ(menu.size(), QSize(258, 198));
    menu.activateTool(id);
    EXPECT_FALSE(menu.isExpanded()) << id;
  }
  EXPECT_EQ(calls, QStringList{"gps"});  // no trips, no days: only GPS runs
  EXPECT_EQ(menu.toolTitle("archive"), "行程档案");

  calls.clear();
  menu.setInputs({.archiveTripCount = 3, .isGPSTagging = true, .isPlaying = true, .hasDays = true});
  EXPECT_EQ(menu.toolTitle("archive"), "行程档案  3");
  EXPECT_EQ(menu.toolTitle("gps"), "退出补定位");
  EXPECT_EQ(menu.toolTitle("play"), "停止回放");
  EXPECT_EQ(menu.orbSymbol(), "figure.walk");
  for (const char* id : {"archive", "studio", "play"}) menu.activateTool(id);
  EXPECT_EQ(calls, (QStringList{"archive", "studio", "play"}));

  // A tool not there yet: off, with its reason, and choosing it runs nothing.
  calls.clear();
  menu.setToolUnavailable("studio", "稍后提供");
  EXPECT_FALSE(menu.toolEnabled("studio"));
  menu.activateTool("studio");
  EXPECT_TRUE(calls.isEmpty());
}

TEST(MapFloatingGlassOrbMenu, BadgeOnlyWhenThereIsRoomAndEscCollapses) {
  MapFloatingGlassOrbMenu menu;
  menu.setInputs({.missingGPSBadgeText = QString("12 张缺 GPS")});
  EXPECT_TRUE(menu.showsBadge());
  EXPECT_EQ(menu.width(), 196);
  menu.setInputs({.missingGPSBadgeText = QString("12 张缺 GPS"), .isCompact = true});
  EXPECT_FALSE(menu.showsBadge());
  EXPECT_EQ(menu.width(), 46);
  menu.setInputs({.missingGPSBadgeText = QString("12 张缺 GPS"), .isGPSTagging = true});
  EXPECT_FALSE(menu.showsBadge());

  menu.show();
  QApplication::setActiveWindow(&menu);
  menu.expand();
  QTest::keyClick(&menu, Qt::Key_Escape);
  EXPECT_FALSE(menu.isExpanded());
}
