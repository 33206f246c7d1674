#include "map/MapFloatingGlassOrbMenu.h"

#include <QApplication>
#include <QAbstractButton>
#include <QTest>

#include <cstdlib>

#include "design/NativeDockMagnificationList.h"

#include "EventLoop.h"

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
  EXPECT_EQ(menu.toolTitle("archive"), "行程档案");
  EXPECT_EQ(menu.dockItems().front().count, 3);  // the count as the row's badge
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

// The dock list's four rows in order, with their symbols, the archive's count and the selection;
// for assistive technology one button per row that runs the row's tool.
TEST(MapFloatingGlassOrbMenu, DockRowsAndTheirAccessibleButtons) {
  MapFloatingGlassOrbMenu menu;
  QStringList calls;
  menu.onOpenArchive = [&] { calls << "archive"; };
  menu.onToggleGPS = [&] { calls << "gps"; };
  menu.setInputs({.archiveTripCount = 2, .hasDays = true});
  std::vector<SidebarDockItem> rows = menu.dockItems();
  ASSERT_EQ(rows.size(), 4u);
  const struct {
    const char* id;
    const char* title;
    const char* icon;
  } want[] = {{"archive", "行程档案", "books.vertical"},
              {"gps", "补全 GPS", "location.viewfinder"},
              {"studio", "手绘回忆地图", "map.fill"},
              {"play", "徒步回放", "figure.walk"}};
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].id, want[i].id);
    EXPECT_EQ(rows[i].title, QString::fromUtf8(want[i].title));
    EXPECT_EQ(rows[i].icon, want[i].icon);
    EXPECT_FALSE(rows[i].selected);
  }
  EXPECT_EQ(rows[0].count, 2);
  EXPECT_EQ(rows[1].count, std::nullopt);
  // Folded, the list takes no pointer; open, it does.
  EXPECT_FALSE(menu.dockList().isListEnabled());
  menu.expand();
  EXPECT_TRUE(menu.dockList().isListEnabled());
  EXPECT_EQ(menu.dockList().items(), menu.dockItems());
  auto* archive = menu.findChild<QAbstractButton*>("map.toolbox.tool.archive");
  ASSERT_NE(archive, nullptr);
  EXPECT_EQ(archive->accessibleName(), "行程档案");
  archive->click();
  EXPECT_FALSE(menu.isExpanded());
  EXPECT_EQ(calls, QStringList{"archive"});

  menu.setInputs({.archiveTripCount = 0, .isGPSTagging = true, .isPlaying = true, .hasDays = true});
  rows = menu.dockItems();
  EXPECT_EQ(rows[0].count, std::nullopt);  // no trips: no count
  EXPECT_EQ(rows[1].title, "退出补定位");
  EXPECT_EQ(rows[3].title, "停止回放");
  EXPECT_EQ(rows[3].icon, "stop.fill");
  EXPECT_TRUE(rows[1].selected && rows[3].selected);
}

// The folded orb tells what is at work: the accent tint, the status dot and, while a playback
// runs, the pulse (not under reduced motion); open, the tint goes.
TEST(MapFloatingGlassOrbMenu, FoldedLookFollowsWhatIsAtWork) {
  MapFloatingGlassOrbMenu menu;
  const struct {
    MapFloatingGlassOrbMenu::Inputs in;
    bool tint, dot;
    const char* symbol;
  } cases[] = {
      {{}, false, false, "safari"},
      {{.missingGPSBadgeText = QString("待补 3 张 GPS")}, true, false, "safari"},
      {{.missingGPSBadgeText = QString("待补 3 张 GPS"), .isCompact = true}, false, false, "safari"},
      {{.isGPSTagging = true}, true, true, "location.viewfinder"},
      {{.isPlaying = true, .isCompact = true}, true, true, "figure.walk"},
  };
  for (const auto& c : cases) {
    menu.setInputs(c.in);
    EXPECT_EQ(menu.accentTinted(), c.tint) << c.symbol;
    EXPECT_EQ(menu.showsStatusDot(), c.dot) << c.symbol;
    EXPECT_EQ(menu.orbSymbol(), c.symbol);
  }
  menu.setInputs({.isPlaying = true});
  menu.expand();
  EXPECT_FALSE(menu.accentTinted());
  menu.collapse();
  EXPECT_FALSE(menu.isPulsing());  // not on screen
  menu.show();
  EXPECT_TRUE(menu.isPulsing());
  menu.setInputs({});
  EXPECT_FALSE(menu.isPulsing());
}

// Shown, the panel springs open from the orb: on its way, its size lies between the folded and
// the open one, and it ends at the open size.
TEST(MapFloatingGlassOrbMenu, ExpandsWithASpringFromTheOrb) {
  QWidget host;
  host.resize(600, 400);
  auto* menu = new MapFloatingGlassOrbMenu(&host);
  host.show();
  menu->expand();
  EXPECT_EQ(menu->targetSize(), QSize(258, 198));
  EXPECT_LT(menu->expansion(), 1.0);
  EXPECT_LT(menu->width(), 258);
  QWidget* panel = menu->findChild<QWidget*>("map.toolbox.panel");
  ASSERT_TRUE(runUntil([&] { return panel->isVisible(); }));  // live once it has settled
  EXPECT_DOUBLE_EQ(menu->expansion(), 1.0);
  EXPECT_EQ(menu->size(), QSize(258, 198));
  menu->collapse();
  EXPECT_FALSE(panel->isVisible());
  ASSERT_TRUE(runUntil([&] { return menu->expansion() == 0.0; }));
  EXPECT_EQ(menu->size(), QSize(46, 46));
}

namespace {

// How much ink a dock row puts on the list's ground (taken at the row's far right, where nothing
// is drawn).
double orbMenuRowInk(const QImage& shot, int row) {
  const int top = int(NativeDockMagnificationList::verticalPad + row * NativeDockMagnificationList::rowStride);
  const int ground = qGray(shot.pixel(shot.width() - 2, top + 2));
  double ink = 0;
  for (int y = top; y < top + int(NativeDockMagnificationList::rowStride) - 3 && y < shot.height(); ++y) {
    for (int x = 0; x < shot.width(); ++x) ink += std::abs(ground - qGray(shot.pixel(x, y)));
  }
  return ink;
}

}  // namespace

// A tool that can do nothing yet looks it: its row is dimmed, is not lit under the pointer, and
// its accessible button is off; the row still answers a click, which only folds the menu.
TEST(MapFloatingGlassOrbMenu, RowsThatCanDoNothingLookIt) {
  MapFloatingGlassOrbMenu menu;
  menu.setInputs({.archiveTripCount = 0, .hasDays = false});
  const std::vector<SidebarDockItem> rows = menu.dockItems();
  const bool expected[] = {false, true, false, false};
  for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i].enabled, expected[i]) << rows[i].id.toStdString();
  EXPECT_FALSE(menu.findChild<QAbstractButton*>("map.toolbox.tool.studio")->isEnabled());
  EXPECT_TRUE(menu.findChild<QAbstractButton*>("map.toolbox.tool.gps")->isEnabled());

  // The same row twice, the second one off.
  NativeDockMagnificationList list;
  SidebarDockItem on{"a", "手绘回忆地图", "map.fill"};
  SidebarDockItem off = on;
  off.id = "b";
  off.enabled = false;
  QStringList clicked;
  list.setItems({on, off}, true, [&](const QString& id) { clicked << id; });
  list.resize(220, int(NativeDockMagnificationList::preferredHeight(2)));
  const auto shot = [&] {
    QImage image(list.size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    list.render(&image);
    return image;
  };
  const QImage rest = shot();
  EXPECT_LT(orbMenuRowInk(rest, 1), 0.6 * orbMenuRowInk(rest, 0));
  // Under the pointer the enabled row gets its rounded wash at the leading edge, where no symbol
  // stands; the disabled one does not.
  list.show();
  const auto washAt = [&](double rowMiddle) {
    list.simulateHoverForQA(NativeDockMagnificationList::verticalPad + rowMiddle * NativeDockMagnificationList::rowStride);
    EXPECT_TRUE(runUntil([&] { return !list.isAnimating(); }));
    const QImage image = shot();
    const int y = int(NativeDockMagnificationList::verticalPad + rowMiddle * NativeDockMagnificationList::rowStride);
    int tinted = 0;
    for (int x = 0; x < 9; ++x) tinted += image.pixel(x, y) != rest.pixel(x, y) ? 1 : 0;
    return tinted;
  };
  EXPECT_GT(washAt(0.5), 2);
  EXPECT_EQ(washAt(1.5), 0);
  QTest::mouseClick(&list, Qt::LeftButton, {}, QPoint(60, int(NativeDockMagnificationList::verticalPad + 1.5 * NativeDockMagnificationList::rowStride)));
  EXPECT_EQ(clicked, QStringList{"b"});
}
