#include "map/MapFloatingGlassOrbMenu.h"

#include <QApplication>
#include <QAbstractButton>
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
    EXPECT_EQ(menu.width(), 258);
    EXPECT_GT(menu.height(), 198);  // taller by the hints of the tools that are off
    menu.activateTool(id);
    EXPECT_FALSE(menu.isExpanded()) << id;
  }
  EXPECT_EQ(calls, QStringList{"gps"});  // no trips, no days: only GPS runs
  EXPECT_EQ(menu.toolTitle("archive"), "行程档案");

  // An empty map's tools are off and say why; while the map is still being read, that it is.
  const struct {
    bool reading;
    const char* archive;
    const char* studio;
    const char* play;
  } empty[] = {
      {false, "还没有行程：连续几天的拍摄会自动归档", "还没有带定位的拍摄日，读到 GPS 后即可绘制", "还没有带定位的拍摄日可以回放"},
      {true, "正在读取照片，行程整理好后即可查看", "正在读取拍摄位置，读到后即可使用", "正在读取拍摄位置，读到后即可使用"},
  };
  for (const auto& c : empty) {
    menu.setInputs({.archiveTripCount = 0, .hasDays = false, .isReading = c.reading});
    EXPECT_EQ(menu.toolHint("archive"), c.archive);
    EXPECT_EQ(menu.toolHint("studio"), c.studio);
    EXPECT_EQ(menu.toolHint("play"), c.play);
    EXPECT_EQ(menu.toolHint("gps"), "");
    for (const char* id : {"archive", "studio", "play"}) EXPECT_FALSE(menu.toolEnabled(id)) << id;
    EXPECT_TRUE(menu.toolEnabled("gps"));
  }

  calls.clear();
  menu.setInputs({.archiveTripCount = 3, .isGPSTagging = true, .isPlaying = true, .hasDays = true});
  for (const char* id : {"archive", "gps", "studio", "play"}) EXPECT_EQ(menu.toolHint(id), "") << id;
  menu.expand();
  EXPECT_EQ(menu.size(), QSize(258, 198));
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
  EXPECT_EQ(menu.toolHint("studio"), "稍后提供");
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

// Each tool shows its symbol beside its title, the playback's turning to stop while it plays, and
// the strip that folds the panel shows its chevrons (it showed a bare "»" and no tool an icon).
TEST(MapFloatingGlassOrbMenu, ToolsShowTheirSymbolsAndTheCollapseStripItsChevrons) {
  MapFloatingGlassOrbMenu menu;
  menu.setInputs({.archiveTripCount = 2, .hasDays = true});
  menu.expand();
  const auto button = [&](const QString& title) -> QAbstractButton* {
    for (auto* b : menu.findChildren<QAbstractButton*>()) {
      if (b->text() == title || b->toolTip() == title) return b;
    }
    return nullptr;
  };
  for (const char* title : {"行程档案  2", "补全 GPS", "手绘回忆地图", "徒步回放"}) {
    QAbstractButton* tool = button(QString::fromUtf8(title));
    ASSERT_NE(tool, nullptr) << title;
    EXPECT_FALSE(tool->icon().isNull()) << title;
  }
  QAbstractButton* collapse = button(QStringLiteral("收起地图工具箱（Esc）"));
  ASSERT_NE(collapse, nullptr);
  EXPECT_TRUE(collapse->text().isEmpty());
  EXPECT_FALSE(collapse->icon().isNull());

  const std::pair<const char*, const char*> symbols[] = {
      {"archive", "books.vertical"}, {"gps", "location.viewfinder"}, {"studio", "map.fill"}, {"play", "figure.walk"}};
  for (const auto& [id, symbol] : symbols) EXPECT_EQ(menu.toolSymbol(id), symbol) << id;
  menu.setInputs({.archiveTripCount = 2, .isGPSTagging = true, .isPlaying = true, .hasDays = true});
  EXPECT_EQ(menu.toolSymbol("play"), "stop.fill");
  EXPECT_TRUE(menu.toolSelected("gps") && menu.toolSelected("play"));
  EXPECT_FALSE(menu.toolSelected("archive"));
}
