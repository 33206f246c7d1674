/*
 * Checks the burst list from its parts up to the whole table, with real widgets that are
 * configured and then clicked, queried or measured. The cell tests fix the arithmetic of columns,
 * hidden frames and row heights, and the tile test records its callbacks in one list so that their
 * order counts too. The table test loads groups through the store from a fake service, then calls
 * apply() repeatedly to tell a full reload from an update in place.
 */
#include "bursts/BurstCapsuleButtonView.h"
#include "bursts/BurstGroupCellView.h"
#include "bursts/BurstPhotoTileView.h"
#include "bursts/NativeBurstsStore.h"
#include "bursts/NativeBurstsTableView.h"

#include "EventLoop.h"
#include "FakeService.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QAccessible>
#include <QApplication>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Files are numbered from 0, so seven frames named "s" run from /s/0.jpg to /s/6.jpg.
BurstSequenceGroup group(const QString& name, int frames) {
  BurstSequenceGroup g;
  for (int i = 0; i < frames; ++i) g.frames.push_back({.filePath = QStringLiteral("/%1/%2.jpg").arg(name).arg(i)});
  g.id = BurstSequenceGroup::makeId(g.frames);
  return g;
}

TEST(BurstGroupCell, ColumnsCapacitiesAndRowHeightsFollowTheWidth) {
  const struct {
    qreal width;
    int capacity, columns;
  } cases[] = {{1000, 5, 5}, {2000, 6, 6}, {700, 3, 3}, {640, 3, 3}};
  for (const auto& c : cases) {
    EXPECT_EQ(BurstGroupCellView::collapsedVisibleCountForTableWidth(c.width), c.capacity) << c.width;
    EXPECT_EQ(BurstGroupCellView::expandedColumns(c.width), c.columns) << c.width;
  }
  // Twelve frames in 5 columns make three grid rows and three frames make one: 290 + 2 × 170 =
  // 630. Collapsed, the twelve take a single row's 244.
  EXPECT_EQ(BurstGroupCellView::rowHeight(12, true, 1000), 630);
  EXPECT_EQ(BurstGroupCellView::rowHeight(3, true, 1000), 290);
  EXPECT_EQ(BurstGroupCellView::rowHeight(12, false, 1000), 244);

  BurstGroupCellView cell;
  cell.resize(1000, 244);
  cell.configure(group("w", 10), {}, std::nullopt, false, true);
  std::vector<QRect> shown;
  // The pool may also hold hidden tiles, so only the shown ones are collected.
  for (auto* tile : cell.tilePool()) {
    if (!tile->isHidden()) shown.push_back(tile->geometry());
  }
  ASSERT_EQ(shown.size(), 5u);
  EXPECT_EQ(shown[0].width(), 175);
  // The fifth tile shows its own frame and the number still hidden, 10 − 5 = 5.
  EXPECT_EQ(cell.tilePool()[4]->moreCount(), 5);
  cell.resize(1000, 630);
  cell.configure(group("w", 12), {}, std::nullopt, true, true);
  int visible = 0;
  for (auto* tile : cell.tilePool()) visible += tile->isHidden() ? 0 : 1;
  EXPECT_EQ(visible, 12);
  EXPECT_EQ(cell.tilePool()[0]->width(), 171);
  EXPECT_EQ(cell.tilePool()[11]->moreCount(), 0);
}

TEST(BurstGroupCell, HeaderFollowsTheKeptSet) {
  BurstGroupCellView cell;
  cell.resize(1000, 244);
  // Four frames fit the five places at this width, so there is nothing to expand; the seven below
  // do not fit. With an empty kept set there is nothing to clear either, and that button is
  // dimmed.
  const auto four = group("f", 4);
  cell.configure(four, {}, std::nullopt, false, true);
  EXPECT_TRUE(cell.expandButton()->isHidden());
  EXPECT_EQ(cell.trashButton()->title(), "清理整组…");
  EXPECT_DOUBLE_EQ(cell.clearKeepButton()->alpha(), 0.45);
  const auto seven = group("s", 7);
  cell.configure(seven, {"/s/0.jpg", "/s/1.jpg"}, std::nullopt, false, false);
  EXPECT_FALSE(cell.expandButton()->isHidden());
  EXPECT_EQ(cell.keptText(), "保留 2 张");
  EXPECT_EQ(cell.trashButton()->title(), "清理其余 5 张…");
  EXPECT_DOUBLE_EQ(cell.trashButton()->alpha(), 0.45);  // Trash not allowed now
  int requests = 0;
  cell.onRequestTrash = [&](const QString&) { ++requests; };
  // The handler is set and the click is delivered, so a count of 0 shows that the button itself
  // refuses.
  QTest::mouseClick(cell.trashButton(), Qt::LeftButton);
  EXPECT_EQ(requests, 0);
  QSet<QString> all;
  for (const auto& f : seven.frames) all.insert(f.filePath);
  // With each frame kept nothing is left to trash, and the button is hidden instead of dimmed.
  cell.refreshState(all, std::nullopt, true);
  EXPECT_TRUE(cell.trashButton()->isHidden());

  // The capsule buttons are buttons for assistive technology too, disabled as drawn.
  int pros = 0;
  cell.onEnterPro = [&](const QString&) { ++pros; };
  QAccessibleInterface* pro = QAccessible::queryAccessibleInterface(cell.proButton());
  ASSERT_TRUE(pro);
  EXPECT_EQ(pro->role(), QAccessible::Button);
  EXPECT_EQ(pro->text(QAccessible::Name), "专业对比");
  pro->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(pros, 1);
  cell.refreshState({}, std::nullopt, true);
  QAccessibleInterface* clear = QAccessible::queryAccessibleInterface(cell.clearKeepButton());
  EXPECT_TRUE(clear->state().disabled);
  EXPECT_TRUE(clear->actionInterface()->actionNames().isEmpty());
}

TEST(BurstPhotoTile, ClicksOnTheMarkTheBadgeAndTheImage) {
  BurstPhotoTileView tile;
  tile.resize(175, 176);
  tile.configure("g|10", {.filePath = "/a.jpg"}, QUrl(), false, false, 6);
  std::vector<QString> events;
  tile.onToggleKeep = [&](const QString&, const BurstFrameItem&) { events.push_back("keep"); };
  tile.onExpandMore = [&](const QString&) { events.push_back("more"); };
  tile.onClick = [&](const QString&, const BurstFrameItem&, const QRect&) { events.push_back("click"); };
  tile.onDoubleClick = [&](const QString&, const BurstFrameItem&) { events.push_back("double"); };
  const QRectF mark = tile.checkRect();
  // A click three pixels left of the mark still toggles it, and one two pixels outside the badge
  // still expands: both hit areas reach beyond their rectangles.
  QTest::mouseClick(&tile, Qt::LeftButton, {}, QPoint(int(mark.left()) - 3, int(mark.center().y())));
  QTest::mouseClick(&tile, Qt::LeftButton, {}, tile.moreBadgeRect().topLeft().toPoint() - QPoint(2, 2));
  QTest::mouseClick(&tile, Qt::LeftButton, {}, QPoint(30, 60));
  // A double click: the first press and release click, the second pair previews.
  QTest::mouseClick(&tile, Qt::LeftButton, {}, QPoint(30, 60));
  // The release after this event must not add a click, which the exact list below would show as a
  // sixth entry.
  QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(30, 60), QPointF(30, 60), Qt::LeftButton, Qt::LeftButton, {});
  QApplication::sendEvent(&tile, &dbl);
  QTest::mouseRelease(&tile, Qt::LeftButton, {}, QPoint(30, 60));
  EXPECT_EQ(events, (std::vector<QString>{"keep", "more", "click", "click", "double"}));

  // To assistive technology the tile is a button: its name, the help, kept or not as its
  // value, and a press that opens the action panel.
  QAccessibleInterface* face = QAccessible::queryAccessibleInterface(&tile);
  ASSERT_TRUE(face);
  EXPECT_EQ(face->role(), QAccessible::Button);
  EXPECT_EQ(face->text(QAccessible::Name), "a.jpg");
  EXPECT_EQ(face->text(QAccessible::Description), "单击打开动作面板，点右上角勾选保留，双击或按空格预览");
  EXPECT_EQ(face->text(QAccessible::Value), "未保留");
  // The interface is the one fetched earlier, so the new value must be read from the tile at each
  // query.
  tile.setVisualState(true, false);
  EXPECT_EQ(face->text(QAccessible::Value), "已保留");
  EXPECT_EQ(face->text(QAccessible::Description), "单击打开动作面板，点右上角勾选保留，双击或按空格预览");
  face->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(events.back(), "click");

  tile.prepareForReuse();
  QTest::mouseClick(&tile, Qt::LeftButton, {}, QPoint(30, 60));
  // Five from the mouse and one from the accessible press; the click on the emptied tile adds
  // none.
  EXPECT_EQ(events.size(), 6u);  // no frame, no action
}

TEST(NativeBurstsTable, ReloadsOnlyForANewRevisionAndVirtualisesTheRows) {
  FakeService service;
  QJsonArray groups;
  for (int g = 0; g < 30; ++g) {
    QJsonArray frames;
    for (int i = 0; i < 6; ++i) frames.append(QJsonObject{{"file_path", QStringLiteral("/g%1/%2.jpg").arg(g).arg(i)}});
    groups.append(frames);
  }
  service.on("GET", "api/bursts", {.body = QJsonDocument(QJsonObject{{"burst_groups", groups}}).toJson()});
  NativeBurstsStore store(service.baseUrl());
  await(store.loadLibraryBursts(true));
  ASSERT_EQ(store.groups().size(), 30u);

  NativeBurstsTableView table(store);
  table.resize(1000, 800);
  table.show();
  NativeBurstsTableView::Input input{store.groupsRevision(), {}, true, std::nullopt};
  table.apply(input, true);
  EXPECT_EQ(table.reloadCount(), 1);
  EXPECT_LE(table.visibleCells().size(), 4u);  // 800 px hold three or four 244 px rows
  table.apply(input);
  EXPECT_EQ(table.reloadCount(), 1);

  // Expanding changes the Input but not the revision, so heights change without a reload.
  input.expandedGroupIDs.insert(store.groups()[1].id);
  table.apply(input);
  EXPECT_EQ(table.reloadCount(), 1);
  EXPECT_EQ(table.rowHeight(1), 460);  // 6 frames in 5 columns: two grid rows
  EXPECT_EQ(table.rowRect(2).top() - table.rowRect(1).top(), int(table.rowHeight(1) + NativeBurstsTableView::kSpacing));

  // The store changes while the Input stays equal, so the visible tile has to be refreshed even
  // then.
  store.toggleKeep(store.groups()[0].id, "/g0/3.jpg");
  table.apply(input);
  EXPECT_TRUE(table.cellForRow(0)->tilePool()[3]->kept());
  EXPECT_EQ(table.reloadCount(), 1);

  // Row 1 is 216 px taller than a collapsed row and the gaps add more, so offset 4880 is not
  // exactly the top of row 20, and a cell for row 19 is accepted too.
  table.setScrollY(244 * 20);
  EXPECT_FALSE(table.cellForRow(0));
  EXPECT_TRUE(table.cellForRow(20) || table.cellForRow(19));
}

}  // namespace
