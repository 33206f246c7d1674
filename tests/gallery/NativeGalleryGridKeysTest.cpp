/*
 * Tests what the grid asks of its owner when keys, clicks and context menu events reach it. Each
 * callback of a bare grid appends a short text to one log, and the tests compare that log together
 * with the selection and the keyboard focus. No store or view stands behind the grid, so an action
 * such as delete or toggle is only recorded and changes no items.
 */
#include "gallery/GalleryCollectionItem.h"
#include "gallery/GalleryCollectionView.h"

#include "photolibrary/PhotoLibraryImageProvider.h"
#include "thumbnails/ThumbnailLoader.h"

#include "ManualClock.h"

#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A bare grid of 20 items (rows 0–6, 7–13, 14–19) whose every third card has a RAW file,
// recording what its keys and clicks ask for.
class NativeGalleryGridKeysTest : public ::testing::Test {
 protected:
  // The callbacks are set before reloadData, so the grid has a count and a way to fill its cards
  // when it loads. The width matters too: at 1036 the grid has seven columns, which the key table
  // relies on.
  void SetUp() override {
    loader = std::make_unique<ThumbnailLoader>(dir.filePath("thumbs"), clock, PhotoLibraryImageProvider::system());
    grid = std::make_unique<GalleryCollectionView>(*loader, clock);
    // Reads the member on each call, so a test can change the count and reload.
    grid->numberOfItems = [this] { return count; };
    grid->configureItem = [](GalleryCollectionItem& item, int index) {
      item.configure(GalleryStack{.stackId = QString::number(index), .hasRaw = index % 3 == 2}, QUrl(), {});
    };
    grid->onKeyboardMove = [this](int index, Qt::KeyboardModifiers modifiers) {
      log << QStringLiteral("move %1%2").arg(index).arg(modifiers & Qt::ShiftModifier ? "+shift" : "");
    };
    grid->onSelectAll = [this] { log << "selectAll"; };
    grid->onExitBatch = [this] { log << "exitBatch"; };
    grid->onPreviewCurrent = [this](int index) { log << QStringLiteral("preview %1").arg(index); };
    grid->onQuickLookCurrent = [this](int index) { log << QStringLiteral("quickLook %1").arg(index); };
    grid->onRawPreviewCurrent = [this](int index) { log << QStringLiteral("raw %1").arg(index); };
    grid->onDeleteSelection = [this] { log << "delete"; };
    grid->onBatchToggle = [this](int index) { log << QStringLiteral("toggle %1").arg(index); };
    // `was` tells whether the card was already selected before the click, and is logged as 0 or 1.
    grid->onCardActivate = [this](int index, bool was) { log << QStringLiteral("activate %1 %2").arg(index).arg(was); };
    grid->onSelectionChanged = [this] { log << "selectionChanged"; };
    // Returns no menu, so only the request is recorded.
    grid->menuBuilder = [this](int index) {
      log << QStringLiteral("menu %1").arg(index);
      return nullptr;
    };
    grid->resize(1036, 700);
    grid->show();
    grid->reloadData();
  }

  void key(int qtKey, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(grid.get(), Qt::Key(qtKey), modifiers);
  }
  // Sends one event straight to the viewport, with no release after it, and uses the item frame as
  // viewport coordinates. That fits here because the grid is not scrolled.
  void click(int index, QPointF offsetFromTopLeft, QEvent::Type type = QEvent::MouseButtonPress) {
    const QPointF at = grid->itemFrame(index).topLeft() + offsetFromTopLeft;
    QMouseEvent event(type, at, grid->viewport()->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(grid->viewport(), &event);
  }
  void clickCentre(int index, QEvent::Type type = QEvent::MouseButtonPress) {
    click(index, QPointF(grid->itemFrame(index).width() / 2, grid->itemFrame(index).height() / 2), type);
  }

  QTemporaryDir dir;
  ManualClock clock;
  std::unique_ptr<ThumbnailLoader> loader;
  std::unique_ptr<GalleryCollectionView> grid;
  int count = 20;
  QStringList log;
};

// Keys start from the current item: the focus if there is one, otherwise the smallest selected
// index, otherwise none. Up and down move by a row of 7 and are held to the range 0–19, so down
// from 16 would be 23 and becomes 19, and up from 3 becomes 0. With nothing current, left, up and
// space go to item 0, while return does nothing.
TEST_F(NativeGalleryGridKeysTest, KeyTable) {
  struct Row {
    const char* name;
    std::optional<int> focus;
    std::set<int> selection;
    bool batch;
    int key;
    // Qt reports the Command key as ControlModifier on macOS, which is why the rows named after it
    // use that value.
    Qt::KeyboardModifiers modifiers;
    QStringList expected;
    // Not always the logged index: quick-looking a selected item leaves the focus empty, while
    // selecting all puts it on the current item, or on 0 if there is none.
    std::optional<int> focusAfter;
  };
  const std::vector<Row> rows = {
      {"right on the last item", 19, {}, false, Qt::Key_Right, {}, {"move 19"}, 19},
      {"up in the first row", 3, {}, false, Qt::Key_Up, {}, {"move 0"}, 0},
      {"down in the last row", 16, {}, false, Qt::Key_Down, {}, {"move 19"}, 19},
      {"down a row", 2, {}, false, Qt::Key_Down, {}, {"move 9"}, 9},
      {"left with nothing current", {}, {}, false, Qt::Key_Left, {}, {"move 0"}, 0},
      {"up with nothing current", {}, {}, false, Qt::Key_Up, {}, {"move 0"}, 0},
      {"right from the smallest selected", {}, {4, 9}, false, Qt::Key_Right, {}, {"move 5"}, 5},
      {"home", 12, {}, false, Qt::Key_Home, {}, {"move 0"}, 0},
      {"end", 2, {}, false, Qt::Key_End, {}, {"move 19"}, 19},
      {"shift extends", 5, {}, false, Qt::Key_Right, Qt::ShiftModifier, {"move 6+shift"}, 6},
      {"return with nothing current", {}, {}, false, Qt::Key_Return, {}, {}, std::nullopt},
      {"enter previews the focus", 4, {}, false, Qt::Key_Enter, {}, {"preview 4"}, 4},
      {"space with nothing current is home", {}, {}, false, Qt::Key_Space, {}, {"move 0"}, 0},
      {"space quick-looks the selection", {}, {2}, false, Qt::Key_Space, {}, {"quickLook 2"}, std::nullopt},
      {"escape outside batch mode", 3, {}, false, Qt::Key_Escape, {}, {}, 3},
      {"escape in batch mode", 3, {}, true, Qt::Key_Escape, {}, {"exitBatch"}, 3},
      {"command-A focuses the current item", {}, {4, 9}, false, Qt::Key_A, Qt::ControlModifier, {"selectAll"}, 4},
      {"command-A with nothing current", {}, {}, false, Qt::Key_A, Qt::ControlModifier, {"selectAll"}, 0},
      {"command-delete", 7, {}, false, Qt::Key_Backspace, Qt::ControlModifier, {"delete"}, 7},
      {"another key", 7, {}, false, Qt::Key_X, {}, {}, 7},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // One grid serves all rows and a key can move the focus, so each row sets the whole state
    // again. The log is cleared last, leaving only what the key itself asks for.
    grid->keyboardFocusIndex = row.focus;
    grid->setSelectionIndexes(row.selection);
    grid->batchSelectionEnabled = row.batch;
    log.clear();
    key(row.key, row.modifiers);
    EXPECT_EQ(log, row.expected);
    EXPECT_EQ(grid->keyboardFocusIndex, row.focusAfter);
  }
}

TEST_F(NativeGalleryGridKeysTest, EmptyGridLeavesKeysAlone) {
  count = 0;
  grid->reloadData();
  // Several of these go to item 0 when nothing is current; with no items there is no such target,
  // and even select all stays silent.
  for (int k : {Qt::Key_Right, Qt::Key_Space, Qt::Key_Return, Qt::Key_Home}) key(k);
  key(Qt::Key_A, Qt::ControlModifier);
  EXPECT_TRUE(log.isEmpty());
}

TEST_F(NativeGalleryGridKeysTest, RawZonesOpenTheRawFileWithoutSelecting) {
  const QSizeF side = grid->itemFrame(2).size();
  // Corners of the badge zone (84 × 34, top right) and the tab zone (108 × 40, bottom centre),
  // just off the badge and the tab themselves.
  click(2, QPointF(side.width() - 80, 30));
  click(2, QPointF(side.width() / 2 - 50, side.height() - 3));
  EXPECT_EQ(log, QStringList({"raw 2", "raw 2"}));
  EXPECT_TRUE(grid->selectionIndexes().empty());
  // The focus still moves to the card, although its selection is left alone.
  EXPECT_EQ(grid->keyboardFocusIndex, 2);

  log.clear();
  click(4, QPointF(side.width() - 10, 10));  // the same corner of a card without RAW
  // The selection changes before the card is activated, and the 0 says that it was not selected
  // until this click.
  EXPECT_EQ(log, QStringList({"selectionChanged", "activate 4 0"}));
  EXPECT_EQ(grid->selectionIndexes(), std::set<int>{4});

  log.clear();
  // The card is already selected, so selectionChanged is not repeated and activate carries a 1.
  clickCentre(4);
  EXPECT_EQ(log, QStringList({"activate 4 1"})) << "the owner decides what a second click does";
}

TEST_F(NativeGalleryGridKeysTest, BatchClicksToggleOnceAndSkipTheViewsOwnSelection) {
  grid->batchSelectionEnabled = true;
  grid->setAllowsMultipleSelection(true);
  // A selection on another card, which has to survive the clicks below: in batch mode the grid
  // only reports the toggle and leaves its own selection as it is.
  grid->setSelectionIndexes({1});
  clickCentre(5);
  // Qt delivers the second press of a double click as this event type. Counting it as another
  // click would toggle the item twice and so undo the first.
  clickCentre(5, QEvent::MouseButtonDblClick);
  EXPECT_EQ(log, QStringList({"toggle 5"}));
  EXPECT_EQ(grid->selectionIndexes(), std::set<int>{1});
  EXPECT_EQ(grid->keyboardFocusIndex, 5);
}

TEST_F(NativeGalleryGridKeysTest, ContextMenuOnlyOverItems) {
  const QPoint onItem = grid->itemFrame(3).center().toPoint();
  QContextMenuEvent overItem(QContextMenuEvent::Mouse, onItem, grid->viewport()->mapToGlobal(onItem));
  QApplication::sendEvent(grid->viewport(), &overItem);
  // The point (5, 5) lies before the first item, so the menu builder must not be asked.
  QContextMenuEvent overGap(QContextMenuEvent::Mouse, QPoint(5, 5), grid->viewport()->mapToGlobal(QPoint(5, 5)));
  QApplication::sendEvent(grid->viewport(), &overGap);
  EXPECT_EQ(log, QStringList({"menu 3"}));
}

}  // namespace
