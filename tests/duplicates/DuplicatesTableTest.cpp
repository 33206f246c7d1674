#include "duplicates/CenteredCapsuleActionView.h"
#include "duplicates/DuplicateGroupCellView.h"
#include "duplicates/DuplicatePhotoTile.h"
#include "duplicates/DuplicateTileButton.h"
#include "duplicates/NativeDuplicatesTable.h"

#include "duplicates/CenteredPillBadge.h"

#include <QAccessible>
#include <QApplication>
#include <QMouseEvent>
#include <QScrollBar>

#include <gtest/gtest.h>

namespace {

DuplicatePhotoItem item(const QString& path) {
  DuplicatePhotoItem i;
  i.filePath = path;
  i.fileSize = 1048576;
  i.width = 6000;
  i.height = 4000;
  return i;
}

DuplicateExactGroup group(int n, int copies = 2, int backups = 0) {
  DuplicateExactGroup g;
  g.keep = item(QStringLiteral("/a/%1.jpg").arg(n));
  for (int c = 0; c < copies; ++c) g.toDelete.push_back(item(QStringLiteral("/b%1/%2.jpg").arg(c).arg(n)));
  if (backups > 0) {
    g.protectedBackups.emplace();
    for (int b = 0; b < backups; ++b) g.protectedBackups->push_back(item(QStringLiteral("/media/u/D%1/%2.jpg").arg(b).arg(n)));
  }
  return g;
}

std::vector<DuplicateExactGroup> groups(int count, int first = 0) {
  std::vector<DuplicateExactGroup> out;
  for (int i = 0; i < count; ++i) out.push_back(group(first + i));
  return out;
}

void click(QWidget* widget, QPoint at) {
  QMouseEvent press(QEvent::MouseButtonPress, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QMouseEvent release(QEvent::MouseButtonRelease, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(widget, &press);
  QApplication::sendEvent(widget, &release);
}

class DuplicatesTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    table.setPrefetch([this](const QList<QUrl>& urls) { prefetched << urls; });
    table.resize(1200, 900);
    table.show();
  }
  void scrollTo(int y) { table.verticalScrollBar()->setValue(y); }

  int loadMoreCalls = 0;
  QStringList trashed;
  QList<QList<QUrl>> prefetched;  // one list per call
  NativeDuplicatesTable table{QUrl("http://127.0.0.1:1"),
                              {.onPreview = {},
                               .onReveal = {},
                               .onTrashPaths = [this](const QStringList& paths) { trashed = paths; },
                               .onLoadMore = [this] { ++loadMoreCalls; }}};
};

TEST_F(DuplicatesTableTest, AppendsPagesInPlaceAndReloadsOnlyWhenRowsChange) {
  table.applyData({}, false, false);
  EXPECT_EQ(table.reloadCount(), 1);  // the first record always reloads, even empty
  EXPECT_TRUE(table.onscreenCards().empty());
  EXPECT_TRUE(prefetched.isEmpty());

  table.applyData(groups(3), false, false);
  EXPECT_EQ(table.reloadCount(), 2);
  ASSERT_EQ(table.onscreenCards().size(), 3u);
  DuplicateGroupCellView* first = table.onscreenCards().front();
  // The rows after the first are warmed: keep copy and redundant copies of rows 1 and 2.
  ASSERT_FALSE(prefetched.isEmpty());
  EXPECT_EQ(prefetched[0].size(), 6);
  EXPECT_TRUE(prefetched[0][0].toString().contains("1.jpg"));

  table.applyData(groups(5), false, false);
  EXPECT_EQ(table.reloadCount(), 2);
  EXPECT_EQ(table.rowCount(), 5);
  EXPECT_EQ(table.cardAt(0), first);

  // Same rows, another cleaning state: only the cards' Trash actions change.
  table.applyData(groups(5), true, false);
  EXPECT_EQ(table.reloadCount(), 2);
  EXPECT_FALSE(first->cleanGroupButton()->isEnabled());
  EXPECT_FALSE(first->tile(1)->trashButton()->isEnabled());
  table.applyData(groups(5), false, false);
  EXPECT_TRUE(first->cleanGroupButton()->isEnabled());

  // A group that lost a copy has a new identity: the whole table reloads.
  std::vector<DuplicateExactGroup> changed = groups(5);
  changed[2].toDelete.pop_back();
  table.applyData(changed, false, false);
  EXPECT_EQ(table.reloadCount(), 3);
  EXPECT_EQ(table.lastLoadMoreCount(), -1);
  EXPECT_EQ(table.currentIDs()[2], "/a/2.jpg|1");
}

TEST_F(DuplicatesTableTest, AsksForMoreOncePerGroupCountNearTheEnd) {
  table.applyData(groups(20), false, true);
  scrollTo(table.verticalScrollBar()->maximum());
  EXPECT_EQ(loadMoreCalls, 1);
  scrollTo(table.verticalScrollBar()->maximum() - 100);
  scrollTo(table.verticalScrollBar()->maximum());
  EXPECT_EQ(loadMoreCalls, 1);  // the page is on its way

  table.applyData(groups(30), false, true);  // it came
  scrollTo(table.verticalScrollBar()->maximum());
  EXPECT_EQ(loadMoreCalls, 2);

  table.applyData(groups(30), false, false);
  scrollTo(0);
  scrollTo(table.verticalScrollBar()->maximum());
  EXPECT_EQ(loadMoreCalls, 2);
  table.applyData(groups(30), false, true);  // more again: re-armed at the same count
  scrollTo(0);
  scrollTo(table.verticalScrollBar()->maximum());
  EXPECT_EQ(loadMoreCalls, 3);
}

TEST_F(DuplicatesTableTest, PrefetchMovesDownwardsOnly) {
  table.applyData(groups(40), false, false);
  const int afterLoad = table.lastPrefetchedRow();
  EXPECT_EQ(afterLoad, 9);
  scrollTo(NativeDuplicatesTable::kInsetTop + 20 * (NativeDuplicatesTable::kRowHeight + NativeDuplicatesTable::kRowSpacing));
  EXPECT_GT(table.lastPrefetchedRow(), afterLoad);
  const qsizetype calls = prefetched.size();
  scrollTo(0);
  EXPECT_EQ(prefetched.size(), calls);
  table.prefetchAhead(39);  // nothing after the last row
  EXPECT_EQ(prefetched.size(), calls);
}

TEST_F(DuplicatesTableTest, TheTableIsAListOfTheCardsOnScreen) {
  table.applyData(groups(30), false, false);
  QAccessibleInterface* list = QAccessible::queryAccessibleInterface(&table);
  ASSERT_TRUE(list);
  EXPECT_EQ(list->role(), QAccessible::List);
  EXPECT_EQ(list->text(QAccessible::Name), "精确重复组");
  const auto cards = table.onscreenCards();
  ASSERT_EQ(list->childCount(), int(cards.size()));
  QAccessibleInterface* card = list->child(0);
  ASSERT_TRUE(card);
  EXPECT_EQ(card->role(), QAccessible::Grouping);
  EXPECT_EQ(card->text(QAccessible::Name), "完全相同 · 共 3 份");
  EXPECT_EQ(card->parent()->object(), &table);
  // The clean button, the pill, then each shown tile's own parts (badge, name, size, folder and,
  // on a copy, the Trash button); hidden tiles and hidden parts are left out.
  EXPECT_EQ(card->childCount(), 2 + 4 + 2 * 5);
  // A table of one column: a row's cell is its card while it is on screen; nothing is selected.
  QAccessibleTableInterface* grid = list->tableInterface();
  ASSERT_TRUE(grid);
  EXPECT_EQ(grid->rowCount(), 30);
  ASSERT_TRUE(grid->cellAt(0, 0));
  EXPECT_EQ(grid->cellAt(0, 0)->object(), cards.front());
  EXPECT_FALSE(grid->cellAt(0, 1));
  EXPECT_FALSE(grid->cellAt(-1, 0));
  EXPECT_TRUE(grid->selectedRows().isEmpty());
  EXPECT_TRUE(grid->selectedColumns().isEmpty());
  ASSERT_TRUE(card->tableCellInterface());
  EXPECT_EQ(card->tableCellInterface()->rowIndex(), 0);
  // A copy's Trash button says what it does.
  EXPECT_EQ(cards.front()->tile(1)->trashButton()->toolTip(), "将此副本移入回收站");
  EXPECT_EQ(cards.front()->tile(1)->trashButton()->accessibleName(), "移入回收站");
  QAccessibleInterface* button = QAccessible::queryAccessibleInterface(cards.front()->cleanGroupButton());
  EXPECT_EQ(button->role(), QAccessible::Button);
  EXPECT_EQ(button->text(QAccessible::Name), "清理 2 个副本");

  // Scrolled to the end, the first rows are no children any more (their cards serve others).
  scrollTo(table.verticalScrollBar()->maximum());
  EXPECT_FALSE(table.cardAt(0));
  ASSERT_GT(list->childCount(), 0);
  for (int i = 0; i < list->childCount(); ++i) {
    EXPECT_GT(list->child(i)->tableCellInterface()->rowIndex(), 20);
  }
  EXPECT_FALSE(grid->cellAt(0, 0));

  table.applyData(groups(30), true, false);
  DuplicateGroupCellView* shown = table.onscreenCards().front();
  QAccessibleInterface* disabled = QAccessible::queryAccessibleInterface(shown->cleanGroupButton());
  EXPECT_TRUE(disabled->state().disabled);
  disabled->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_TRUE(trashed.isEmpty());
}

TEST(DuplicateGroupCellView, ChoosesTilesAndAsksForEveryRedundantCopy) {
  DuplicateGroupCellView cell;
  cell.resize(1300, NativeDuplicatesTable::kRowHeight);
  QStringList asked;
  int previews = 0;
  const DuplicateExactGroup big = group(1, 6, 4);
  cell.configure(big, QUrl("http://127.0.0.1:1"), false, [&](const DuplicatePhotoItem&) { ++previews; }, {},
                 [&](const QStringList& paths) { asked = paths; });
  EXPECT_EQ(cell.title(), "完全相同 · 共 11 份 · 4 份备份已保护");
  EXPECT_EQ(cell.cleanGroupButton()->text(), "清理 6 个副本");
  EXPECT_EQ(cell.savePill()->text(), "可释放 6.0 MB");
  const DuplicatePhotoTile::Role roles[] = {DuplicatePhotoTile::Role::master, DuplicatePhotoTile::Role::backup,
                                            DuplicatePhotoTile::Role::backup, DuplicatePhotoTile::Role::backup,
                                            DuplicatePhotoTile::Role::duplicate};
  for (int i = 0; i < DuplicateGroupCellView::kTileCount; ++i) {
    EXPECT_FALSE(cell.tile(i)->isHidden()) << i;
    EXPECT_EQ(cell.tile(i)->roleBadge()->text(), DuplicatePhotoTile::roleText(roles[i])) << i;
    EXPECT_EQ(cell.tile(i)->trashButton()->isHidden(), roles[i] != DuplicatePhotoTile::Role::duplicate) << i;
  }
  EXPECT_EQ(cell.tile(4)->extraBadge()->text(), "+6 份");
  EXPECT_TRUE(cell.tile(3)->extraBadge()->isHidden());
  // Five tiles on a 1120-pixel card: (1120 − 32 − 48) / 5 = 208, held at 196.
  EXPECT_EQ(cell.cardRect().width(), 1120);
  EXPECT_EQ(cell.tile(0)->width(), 196);

  cell.cleanGroupClicked();
  EXPECT_EQ(asked.size(), 6);
  EXPECT_FALSE(asked.contains(big.keep.filePath));
  // The Trash button's 3-pixel margin neither previews nor trashes; the thumbnail previews.
  DuplicatePhotoTile* copy = cell.tile(4);
  asked.clear();
  click(copy, copy->trashButton()->geometry().topLeft() - QPoint(2, 2));
  EXPECT_EQ(previews, 0);
  EXPECT_TRUE(asked.isEmpty());
  click(copy, copy->thumbRect().center());
  EXPECT_EQ(previews, 1);
  click(copy->trashButton(), QPoint(12, 12));
  EXPECT_EQ(asked, QStringList{big.toDelete[0].filePath});

  // Reused for a small group: the surplus tiles hide and forget their thumbnails.
  cell.configure(group(2, 2), QUrl("http://127.0.0.1:1"), true, {}, {}, {});
  EXPECT_EQ(cell.title(), "完全相同 · 共 3 份");
  EXPECT_TRUE(cell.tile(3)->isHidden() && cell.tile(4)->isHidden());
  EXPECT_TRUE(cell.tile(4)->currentURL().isEmpty());
  EXPECT_TRUE(cell.tile(2)->extraBadge()->isHidden());
  EXPECT_FALSE(cell.cleanGroupButton()->isEnabled());
  // A narrow row keeps a 360-pixel card.
  cell.resize(300, NativeDuplicatesTable::kRowHeight);
  EXPECT_EQ(cell.cardRect().width(), 360);
}

}  // namespace
