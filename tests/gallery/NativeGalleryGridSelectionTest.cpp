/*
 * Drives the grid with synthetic clicks, keys and menu actions and checks that the store's
 * selection, the grid's selected cards and the view's signals agree. A change travels both ways:
 * input on the grid ends up in the store, and a store change reaches the grid through the event
 * loop. That is why the tests run processEvents() after changing the store and before they read
 * the grid. The keyboard focus is followed separately from the selection, because keys act on the
 * focused card even when many are selected.
 */
#include "NativeGalleryGridFixture.h"

#include "design/DSAccessibleItems.h"
#include "design/DSMenu.h"
#include "launcher/NativeAppLauncherStore.h"
#include "launcher/NativeAppWheelOverlay.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

namespace {

using NativeGalleryGridSelectionTest = NativeGalleryGridFixture;

// Separators become a dash, so comparing the lists checks the grouping of the items as well as
// their texts and order.
QStringList titles(const QMenu& menu) {
  QStringList out;
  for (const QAction* action : menu.actions()) out << (action->isSeparator() ? QStringLiteral("—") : action->text());
  return out;
}

TEST_F(NativeGalleryGridSelectionTest, SelectionIsMirroredBothWays) {
  open(40);
  QSignalSpy previews(view.get(), &NativeGalleryView::previewRequested);

  // Store to grid: the selected cards look selected, the others dim.
  store->setIsBatchSelecting(true);
  store->setSelection(ids({2, 5}));
  QCoreApplication::processEvents();
  EXPECT_EQ(grid().selectionIndexes(), (std::set<int>{2, 5}));
  EXPECT_TRUE(grid().allowsMultipleSelection());
  EXPECT_TRUE(grid().item(5)->isSelected());
  EXPECT_EQ(grid().item(5)->alpha(), 1);
  EXPECT_EQ(grid().item(0)->alpha(), GalleryCollectionItem::kDimmedAlpha);

  // Batch clicks toggle in the store.
  const QPoint third = grid().itemFrame(3).center().toPoint();
  // Starting from {2, 5}, the click on 3 adds it and the next one on 2 removes it, which leaves
  // {3, 5}.
  QTest::mouseClick(grid().viewport(), Qt::LeftButton, {}, third);
  EXPECT_EQ(store->selectedIDs(), ids({2, 3, 5}));
  QTest::mouseClick(grid().viewport(), Qt::LeftButton, {}, grid().itemFrame(2).center().toPoint());
  EXPECT_EQ(store->selectedIDs(), ids({3, 5}));
  EXPECT_EQ(grid().selectionIndexes(), (std::set<int>{3, 5}));

  // Leaving batch mode empties both.
  QTest::keyClick(&grid(), Qt::Key_Escape);
  QCoreApplication::processEvents();
  EXPECT_FALSE(store->isBatchSelecting());
  EXPECT_TRUE(store->selectedIDs().isEmpty());
  EXPECT_TRUE(grid().selectionIndexes().empty());
  // With nothing selected no card is dimmed, so card 0 is back at full opacity.
  EXPECT_EQ(grid().item(0)->alpha(), 1);

  // Grid to store: a plain click selects one card; while the applications are still loading
  // the user is told so.
  QTest::mouseClick(grid().viewport(), Qt::LeftButton, {}, grid().itemFrame(7).center().toPoint());
  EXPECT_EQ(store->selectedIDs(), ids({7}));
  ASSERT_TRUE(store->feedback());
  EXPECT_EQ(store->feedback()->text, "应用列表还在加载，请稍候再试。");
  // A single click selects but does not open the preview.
  EXPECT_EQ(previews.size(), 0);
}

TEST_F(NativeGalleryGridSelectionTest, AClickOpensTheWheelAndASecondClosesIt) {
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
  QDir().mkpath(folder);
  QFile entry(folder + "/viewer.desktop");
  ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
  entry.write("[Desktop Entry]\nType=Application\nName=Viewer\nExec=true %f\n");
  entry.close();
  // The desktop entry written above becomes the one chosen shortcut, so the click has an
  // application to offer instead of the loading notice.
  NativeAppLauncherStore::shared().setShortcutPaths({entry.fileName()});
  open(40);
  auto* wheel = view->findChild<NativeAppWheelOverlay*>();
  ASSERT_TRUE(wheel);
  const QPoint card = grid().itemFrame(7).center().toPoint();
  QTest::mouseClick(grid().viewport(), Qt::LeftButton, {}, card);
  EXPECT_EQ(wheel->presentedStackID(), id(7));
  EXPECT_EQ(grid().keyboardFocusIndex, 7);
  QTest::mouseClick(grid().viewport(), Qt::LeftButton, {}, card);
  // Polled, so the test does not depend on the wheel having let go of its stack by the time the
  // click returns.
  ASSERT_TRUE(runUntil([&] { return !wheel->presentedStackID(); }));
  EXPECT_TRUE(store->selectedIDs().isEmpty());
  // The second click lets the card go altogether: no focus ring, and Space opens nothing.
  EXPECT_FALSE(grid().keyboardFocusIndex.has_value());
  EXPECT_TRUE(grid().selectionIndexes().empty());
  QSignalSpy quickLooks(view.get(), &NativeGalleryView::quickLookRequested);
  QTest::keyClick(&grid(), Qt::Key_Space);
  EXPECT_EQ(quickLooks.size(), 0);
  // The launcher store is shared by the whole process, so the shortcut chosen here must not stay
  // behind for the tests that follow.
  NativeAppLauncherStore::shared().resetShortcutSelection();
}

// The cards in view reach screen readers by their file names; a card still waiting for its
// thumbnail says its placeholder is a photo.
TEST_F(NativeGalleryGridSelectionTest, CardsInViewReachScreenReaders) {
  open(12);
  const auto cards = DSAccessibleItems::items(&grid());
  ASSERT_FALSE(cards.empty());
  EXPECT_EQ(cards[0].name, id(0) + ".jpg");
  EXPECT_EQ(cards[0].role, QAccessible::ListItem);
  EXPECT_EQ(cards[0].description, "照片");
}

TEST_F(NativeGalleryGridSelectionTest, KeyboardAndBatchSelection) {
  open(40);
  store->setSelection(ids({5}));
  QCoreApplication::processEvents();

  // Shift with an arrow extends the selection from card 5 to 6 and switches batch mode on by
  // itself.
  QTest::keyClick(&grid(), Qt::Key_Right, Qt::ShiftModifier);
  EXPECT_TRUE(store->isBatchSelecting());
  EXPECT_EQ(store->selectedIDs(), ids({5, 6}));
  QCoreApplication::processEvents();
  EXPECT_EQ(grid().selectionIndexes(), (std::set<int>{5, 6}));

  // One row down from 6 in seven columns is 13.
  QTest::keyClick(&grid(), Qt::Key_Down);  // no Shift: the batch becomes the target alone
  EXPECT_EQ(store->selectedIDs(), ids({13}));
  QCoreApplication::processEvents();
  EXPECT_EQ(grid().selectionIndexes(), std::set<int>{13});

  store->setIsBatchSelecting(false);
  store->setSelection(ids({4, 9}));
  grid().keyboardFocusIndex.reset();
  QCoreApplication::processEvents();
  // The focus was reset, so selecting everything has to pick a card for it: 4, the lower of the
  // two selected before.
  QTest::keyClick(&grid(), Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(grid().keyboardFocusIndex, 4);
  EXPECT_TRUE(store->isBatchSelecting());
  EXPECT_EQ(store->selectedIDs().size(), 40);

  QSignalSpy previews(view.get(), &NativeGalleryView::previewRequested);
  QSignalSpy quickLooks(view.get(), &NativeGalleryView::quickLookRequested);
  // All 40 cards are selected, yet Return and Space each act on the focused card 4.
  QTest::keyClick(&grid(), Qt::Key_Return);
  ASSERT_EQ(previews.size(), 1);
  EXPECT_EQ(previews[0][0].value<GalleryStack>().stackId, id(4));
  QTest::keyClick(&grid(), Qt::Key_Space);
  // Quick look may be requested more than once here, so only the last request is compared.
  ASSERT_GE(quickLooks.size(), 1);
  EXPECT_EQ(quickLooks.back()[0].value<GalleryStack>().stackId, id(4));

  store->setIsBatchSelecting(false);
  QCoreApplication::processEvents();
  // Leaving batch mode emptied the selection, so the shortcut finds nothing to move: it gives a
  // notice and opens no confirmation.
  QTest::keyClick(&grid(), Qt::Key_Backspace, Qt::ControlModifier);
  ASSERT_TRUE(store->feedback());
  EXPECT_EQ(store->feedback()->text, "先选择要移到回收站的照片。");
  EXPECT_FALSE(store->isConfirmingTrash());
}

TEST_F(NativeGalleryGridSelectionTest, ContextMenuFollowsWhetherTheCardIsSelected) {
  open(40);
  store->setIsBatchSelecting(true);
  store->setSelection(ids({1, 2, 3}));
  QCoreApplication::processEvents();

  // Card 8 is outside the selection {1, 2, 3}, so its menu concerns that card alone and the
  // confirmation counts one stack. The caller owns the returned menu.
  std::unique_ptr<QMenu> single(view->menu(8));
  ASSERT_TRUE(single);
  EXPECT_TRUE(DSMenu::isDestructive(single->actions().back())) << "the Trash item is drawn red";
  EXPECT_FALSE(DSMenu::isDestructive(single->actions().front()));
  EXPECT_EQ(titles(*single), QStringList({"快速查看", "在文件管理器中显示", "—", "复制文件路径", "复制文件名", "—", "移到回收站…"}));
  single->actions().back()->trigger();
  EXPECT_TRUE(store->isConfirmingTrash());
  EXPECT_EQ(store->trashConfirmationTitle(), "将 1 组照片移到回收站？");
  store->cancelTrash();

  std::unique_ptr<QMenu> multi(view->menu(2));
  EXPECT_EQ(titles(*multi), QStringList({"快速查看", "在文件管理器中显示", "—", "复制文件路径", "复制文件名",
                                         "在文件管理器中显示所选 3 项", "—", "将所选 3 组移到回收站…"}));
  QSignalSpy reveals(view.get(), &NativeGalleryView::revealRequested);
  // Separators count as actions: 0 and 1 are the first two items, 2 a separator, 3 and 4 the copy
  // items, and 5 reveals all three selected stacks.
  multi->actions()[5]->trigger();
  ASSERT_EQ(reveals.size(), 1);
  EXPECT_EQ(reveals[0][0].value<std::vector<GalleryStack>>().size(), 3u);
  multi->actions().back()->trigger();
  EXPECT_EQ(store->trashConfirmationTitle(), "将 3 组照片移到回收站？");

  // Even in the menu for several cards, copying the path takes only the card the menu was opened
  // on.
  multi->actions()[3]->trigger();
  EXPECT_EQ(QApplication::clipboard()->text(), "/lib/" + id(2) + ".jpg");
  // The 40 cards end at index 39, so 40 has no card and gets no menu.
  EXPECT_EQ(view->menu(40), nullptr);
}

}  // namespace
