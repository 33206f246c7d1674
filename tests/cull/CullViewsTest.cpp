/*
 * Drives the culling screens (grid, cards, status bar, decision buttons, key handling, workspace,
 * folder preview, home page, toast) against a store that talks to a fake service. Static helpers
 * are checked with plain values. The widget tests register answers with `fake.on`, load a session
 * through `open`, act on a widget or on the store, and read the result from the other side. A flag
 * or rating shows in the store at once while its PATCH is still under way, so tests that count
 * requests first wait until saving ends. The shared shortcut settings, the appearance and the tour
 * flag are process-wide, so the tests that depend on them set them explicitly.
 */
#include "cull/CullDecisionButtons.h"
#include "cull/CullFeedbackBanner.h"
#include "cull/CullFolderPreviewSheet.h"
#include "cull/CullGridView.h"
#include "cull/CullGroupCard.h"
#include "cull/CullHeroFolderDropView.h"
#include "cull/CullHomeView.h"
#include "cull/CullKeyMonitor.h"
#include "cull/CullShortcutSettings.h"
#include "cull/CullStarRow.h"
#include "cull/CullStatusBar.h"
#include "cull/CullSuggestedFolderCard.h"
#include "cull/CullSessionCard.h"
#include "cull/CullWorkspaceView.h"
#include "cull/NativeCullView.h"

#include "core/Paths.h"
#include "core/TabTourRuntime.h"
#include "design/DSActivitySpinner.h"
#include "design/Appearance.h"
#include "design/DS.h"
#include "design/DSMenu.h"
#include "design/DSPillButton.h"
#include "gallery/GalleryHoverMagnificationEffect.h"
#include "gallery/NextStepHandoffMenu.h"

#include "CullStoreFixture.h"
#include "WindowKeys.h"

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QBuffer>
#include <QImage>
#include <QApplication>
#include <QEnterEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QMenu>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <limits>

namespace {

using namespace culljson;
using CullViewsTest = CullStoreFixture;

// Passes a rating of 0 and an empty fourth argument so that the RAW path lands in the fifth. With
// `raw` left empty the photo has no RAW companion.
QJsonObject flagged(const QString& path, const QString& flag, const QString& raw = "") {
  return photo(path, flag, 0, "", raw);
}

// Groups: g1 picked (one with RAW), g2 rejected and picked (counts as rejected), g3 untouched, g4 one photo.
QJsonObject mixedSession() {
  // The numbers here are relied on by several tests: 7 photos in 4 groups, with three picks (a1,
  // a2, b1) and one reject (b2). Changing a flag or adding a photo shifts the filter counts, the
  // status bar texts and the kept paths they expect.
  QJsonObject s = session(
      "s1", QJsonArray{group("g1", QJsonArray{flagged("/p/a1.jpg", "pick", "/p/a1.arw"), flagged("/p/a2.jpg", "pick")}),
                       group("g2", QJsonArray{flagged("/p/b1.jpg", "pick"), flagged("/p/b2.jpg", "reject")}),
                       group("g3", QJsonArray{photo("/p/c1.jpg"), photo("/p/c2.jpg")}),
                       group("g4", QJsonArray{photo("/p/d1.jpg")})});
  return s;
}

// Ids run from g0 and each group holds one unflagged photo, so a group's index in the session is
// also its position in an unfiltered grid.
QJsonObject manyGroups(int count) {
  QJsonArray groups;
  for (int i = 0; i < count; ++i) groups.append(group(QString("g%1").arg(i), QJsonArray{photo(QString("/p/%1.jpg").arg(i))}));
  return session("big", groups);
}

TEST(CullGridLayout, ColumnCountFollowsTheWidth) {
  // Pairs of widths sit on both sides of a step: 405 and 406, 595 and 596, 785 and 786 are 190
  // apart, but the next step comes 225 later, at 1011. The width needed per extra column is
  // therefore not constant. Zero, negative and NaN widths still give one column, so a layout
  // dividing by the count has a usable number.
  const std::pair<double, int> cases[] = {{0, 1},    {40, 1},   {405, 1},  {406, 2},  {595, 2},
                                          {596, 3},  {785, 3},  {786, 4},  {1010, 4}, {1011, 5},
                                          {1400, 6}, {1749, 8}, {-30, 1},  {std::nan(""), 1}};
  for (const auto& [width, columns] : cases) EXPECT_EQ(CullGridView::gridColumnCount(width), columns) << width;
  // Just a lower bound is asserted: what matters is that an infinite width gives a usable count,
  // not which one.
  EXPECT_GE(CullGridView::gridColumnCount(std::numeric_limits<double>::infinity()), 1);  // no overflow
}

TEST_F(CullViewsTest, GridCountsFiltersOpensAndShowsTheEmptyState) {
  CullGridView grid(store);
  // No session is loaded yet, so the count has to cope with an absent session and gives 0.
  EXPECT_EQ(CullGridView::filterCount(store.current(), CullGroupFilter::all), 0);
  open(mixedSession());
  grid.resize(820, 700);
  grid.show();
  const std::pair<CullGroupFilter, qint64> counts[] = {{CullGroupFilter::all, 4},
                                                       {CullGroupFilter::unreviewed, 2},
                                                       {CullGroupFilter::picked, 1},
                                                       {CullGroupFilter::rejected, 1}};
  // The picked filter is switched on before counting to show that `filterCount` looks at the whole
  // session and not at what is shown: "all" still gives 4 while the grid lists one group.
  store.setGroupFilter(CullGroupFilter::picked);
  for (const auto& [filter, count] : counts) EXPECT_EQ(CullGridView::filterCount(store.current(), filter), count);
  ASSERT_EQ(grid.shownGroups().size(), 1u);
  EXPECT_EQ(grid.shownGroups()[0].id, "g1");

  // A click on a card opens its group in the loupe.
  store.setGroupFilter(CullGroupFilter::all);
  store.setMode(CullViewMode::grid);
  // Four columns put positions 0 to 3 in the first row, so the third card is in view without
  // scrolling.
  ASSERT_EQ(grid.columns(), 4);
  // `cardRect` is in the coordinates of the scrolled content. With the scroll bar at 0 they equal
  // viewport coordinates, which is why the centre can be used for the click unchanged.
  const QPoint third = grid.cardRect(2).center().toPoint();
  EXPECT_EQ(grid.cardAt(third), 2);
  QTest::mouseClick(grid.scrollArea().viewport(), Qt::LeftButton, {}, third);
  EXPECT_EQ(store.selectedGroupID(), "g3");
  EXPECT_EQ(store.mode(), CullViewMode::loupe);

  // Nothing rejected-only and picked after rejecting: the filter empties, "显示全部" restores it.
  fake.on("PATCH", "api/cull/session/s1/decision", {200, decisionReply()});
  // g2 holds a pick and a reject and counts as rejected, so this filter has something to show from
  // the start.
  store.setGroupFilter(CullGroupFilter::rejected);
  EXPECT_FALSE(grid.showsEmptyState());
  store.setGroupFilter(CullGroupFilter::picked);
  // `setFlag` works on the current photo, so g1 has to be opened first. g1 is the one picked
  // group; a single reject in it turns the whole group into a rejected one and leaves the picked
  // filter with nothing.
  store.openGroup(store.current()->groups[0]);
  store.setFlag("reject");
  // No event loop runs between the flag and this check, so the grid must react to the store's own
  // change and not to the answer of the PATCH.
  EXPECT_TRUE(grid.showsEmptyState());
  auto* showAll = grid.findChild<QPushButton*>("cull.grid.showAll");
  ASSERT_TRUE(showAll);
  showAll->click();
  EXPECT_EQ(store.groupFilter(), CullGroupFilter::all);
  EXPECT_FALSE(grid.showsEmptyState());
}

// The chips and cards are buttons for assistive technology; a cover on its way turns its
// spinner, and the Trash item of a card's menu is red.
TEST_F(CullViewsTest, GridChipsAndCardsAreButtonsAndCoversSpinWhileTheyLoad) {
  // Plain `CullStoreFixture` registers no thumbnail answer, so the test encodes its own cover. The
  // inner block ends the buffer's hold on `cover` before the bytes are handed over.
  QByteArray cover;
  {
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QBuffer buffer(&cover);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
  }
  // The 2500 ms delay keeps the covers on their way long enough to observe the spinner. It must be
  // registered before the grid is shown, since that is when covers are asked for.
  fake.on("GET", "api/thumbnail", {200, cover, std::chrono::milliseconds(2500), "image/jpeg"});
  // Photos of their own: the loader remembers the covers other tests could not load.
  open(session("spin", QJsonArray{group("g1", QJsonArray{photo("/spin/a1.jpg", "pick"), photo("/spin/a2.jpg")}),
                                  group("g2", QJsonArray{photo("/spin/b1.jpg"), photo("/spin/b2.jpg")}),
                                  group("g3", QJsonArray{photo("/spin/c1.jpg")}),
                                  group("g4", QJsonArray{photo("/spin/d1.jpg")})}));
  store.setMode(CullViewMode::grid);
  CullGridView grid(store);
  grid.resize(820, 700);
  grid.show();
  // Waits for the spinner, because a cover's request may start only once the event loop runs.
  ASSERT_TRUE(runUntil([&] { return grid.isSpinning(); }));

  QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(grid.findChild<QWidget*>("cull.grid.filterBar"));
  ASSERT_TRUE(bar);
  // Child 0 is the "all" chip and child 3 the "picked" one. The tests below address them by
  // position, so reordering the chips breaks them. g1 is the one group with a pick, hence "保留 1".
  ASSERT_EQ(bar->childCount(), 5);
  EXPECT_EQ(bar->child(0)->text(QAccessible::Name), "全部 4");
  EXPECT_TRUE(bar->child(0)->state().checked);
  EXPECT_EQ(bar->child(3)->text(QAccessible::Name), "保留 1");
  // Chips hold a checked state and answer the toggle action, while the cards further down answer
  // the press action.
  bar->child(3)->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
  EXPECT_EQ(store.groupFilter(), CullGroupFilter::picked);
  // Back to "all" before the cards are counted: under the picked filter there would be one card
  // and not four.
  store.setGroupFilter(CullGroupFilter::all);

  QAccessibleInterface* canvas = QAccessible::queryAccessibleInterface(&grid.scrollArea());
  ASSERT_TRUE(canvas);
  // Cards are collected by role, so accessible children of the scroll area that aren't buttons
  // don't upset the count or the positions.
  QList<QAccessibleInterface*> cards;
  for (int i = 0; i < canvas->childCount(); ++i) {
    if (canvas->child(i)->role() == QAccessible::Button) cards << canvas->child(i);
  }
  ASSERT_EQ(cards.size(), 4);
  EXPECT_EQ(cards[2]->text(QAccessible::Name), "打开 连拍");
  cards[2]->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(store.selectedGroupID(), "g3");
  EXPECT_EQ(store.mode(), CullViewMode::loupe);

  // Position 1 is g2 with its 2 photos, while the press above made g3 with one photo current. The
  // "2" in the Trash title thus shows that the menu belongs to the card it was asked for and not
  // to the current group.
  QMenu* menu = grid.contextMenu(1);
  QAction* trash = menu->findChild<QAction*>("trash");
  ASSERT_TRUE(trash);
  EXPECT_EQ(trash->text(), "移到回收站（2 张）…");
  EXPECT_TRUE(DSMenu::isDestructive(trash));
  // The menu is handed over to the caller, which has to delete it.
  delete menu;

  // The spinner must also stop once the covers have arrived. This wait has to outlast what is left
  // of the 2500 ms delay.
  ASSERT_TRUE(runUntil([&] { return !grid.isSpinning(); }));
}

TEST_F(CullViewsTest, GridBringsTheCurrentGroupIntoViewOnlyBeyondTheFirstRow) {
  open(manyGroups(30));
  store.setMode(CullViewMode::grid);
  CullGridView grid(store);
  grid.resize(820, 500);
  grid.show();
  ASSERT_EQ(grid.columns(), 4);
  // Opens the group at `position` and returns where the grid has scrolled to.
  // `bringCurrentGroupIntoView` is called explicitly, so the value read is the outcome of that
  // call.
  const auto scrollFor = [&](int position) {
    store.openGroup(store.current()->groups[size_t(position)]);
    grid.bringCurrentGroupIntoView();
    return grid.scrollArea().verticalScrollBar()->value();
  };
  // With four columns position 5 lies in the second row, so the grid scrolls until that row's top
  // is at the viewport's top. Position 3 is in the first row and gives 0, not the card's own top,
  // which keeps whatever space lies above the first row visible.
  EXPECT_EQ(scrollFor(5), int(grid.cardRect(5).top()));
  EXPECT_EQ(scrollFor(3), 0);
  // No photo of `manyGroups` is flagged, so the current group has no card to scroll to and the
  // grid has to stay at the top.
  store.setGroupFilter(CullGroupFilter::picked);  // the current group is filtered out
  grid.bringCurrentGroupIntoView();
  EXPECT_EQ(grid.scrollArea().verticalScrollBar()->value(), 0);
}

TEST(CullGroupCardText, TitlesMenusAndBorders) {
  // A title made of date and time is cut down to its time. A title without a space, and an empty
  // one, come back as they are.
  EXPECT_EQ(CullGroupCard::titleWord("2024-06-01 14:32"), "14:32");
  EXPECT_EQ(CullGroupCard::titleWord("连拍"), "连拍");
  EXPECT_EQ(CullGroupCard::titleWord(""), "");
  // The group starts without photos, and its Trash title then carries no count. With five photos
  // the count appears.
  CullGroup group;
  group.title = "2024-06-01 14:32";
  EXPECT_EQ(CullGroupCard::trashTitle(group), "移到回收站…");
  EXPECT_EQ(CullGroupCard::toolTip(group), "打开 2024-06-01 14:32");
  group.photos.resize(5);
  EXPECT_EQ(CullGroupCard::trashTitle(group), "移到回收站（5 张）…");
  // Two of the five photos have a score, and the higher one wins: 71.6 over 48. Photos without a
  // score don't take part.
  group.photos[1].analysisScore = 71.6;
  group.photos[3].analysisScore = 48;
  EXPECT_EQ(CullGroupCard::bestScore(group), 71.6);
  // As soon as an analysis gives a reason, the tooltip shows it in place of the "打开" text with the
  // title.
  group.analysis = CullAnalysis{.bestReason = "最清晰"};
  EXPECT_EQ(CullGroupCard::toolTip(group), "最清晰");

  // Emptying the list first matters: `resize(2)` alone would keep the first two old photos, the
  // second with its score of 71.6.
  group.photos = {};
  group.photos.resize(2);
  // One pick beside an unflagged photo is enough for the group to count as picked. The reject
  // added below outweighs that pick, and the pill changes to "淘汰".
  group.photos[0].flag = "pick";
  EXPECT_EQ(CullGroupCard::statusPill(group.flagState()).label, "保留");
  EXPECT_EQ(CullGroupCard::border(group, false).width, 0.8);
  EXPECT_EQ(CullGroupCard::border(group, true).width, 1.4);  // the current group's orange border wins
  group.photos[1].flag = "reject";
  EXPECT_EQ(CullGroupCard::statusPill(group.flagState()).label, "淘汰");
}

TEST_F(CullViewsTest, StatusBarQuotesTheConfiguredKeysAndCounts) {
  CullShortcutSettings keys;
  // Starts from the default bindings, since the exact hint texts quote them.
  keys.reset();
  EXPECT_EQ(CullStatusBar::hint(CullViewMode::loupe, keys),
            "右键照片可移到回收站 · P 保留 · X 淘汰 · U 取消 · 1–5 星 · 0 清除 · ←→ 过片 · ↑↓ 换组 · C 对比");
  EXPECT_EQ(CullStatusBar::hint(CullViewMode::compare, keys),
            "右键照片可移到回收站 · C 返回单张 · P 保留 · X 淘汰 · 1–5 评分 · Ctrl+Z 撤销");
  // The hints are built from the bindings: after V takes over compare, the compare hint's way back
  // and the end of the loupe hint both say V. The reset further down gives the action its C again.
  keys.setKey("v", CullShortcutAction::compare);
  EXPECT_TRUE(CullStatusBar::hint(CullViewMode::compare, keys).startsWith("右键照片可移到回收站 · V 返回单张"));
  EXPECT_TRUE(CullStatusBar::hint(CullViewMode::loupe, keys).endsWith("V 对比"));
  EXPECT_EQ(CullStatusBar::hint(CullViewMode::grid, keys), "右键组卡可移到回收站 · 点击打开 · Ctrl+Delete 删除当前组");
  EXPECT_EQ(CullStatusBar::modeSymbol(CullViewMode::grid), "square.grid.2x2");
  keys.reset();

  CullStatusBar bar(store, keys);
  // Without a session the bar has no counts at all, not a row of zeros.
  EXPECT_TRUE(bar.countTexts().isEmpty());
  QJsonObject s = mixedSession();
  QJsonObject summary = s["summary"].toObject();
  // The summary counts photos, not groups: 3 picks and 1 reject make 4 reviewed, out of the 7
  // photos in the groups. The bar takes these figures from the summary.
  summary["reviewed"] = 4;
  summary["picked"] = 3;
  summary["rejected"] = 1;
  s["summary"] = summary;
  open(s);
  EXPECT_EQ(bar.countTexts(), QStringList({"已审 4/7", "· 保留 3", "· 淘汰 1"}));
  // A RAW count adds a last part to the row; the list checked before had just the three parts.
  summary["raw_count"] = 12;
  s["summary"] = summary;
  // `open` registers the session under its id, so a new id gives the changed summary an address of
  // its own.
  s["id"] = "s2";
  open(s);
  EXPECT_EQ(bar.countTexts().last(), "· RAW 12");
}

TEST_F(CullViewsTest, DecisionButtonsAndStarsActOnTheCurrentPhoto) {
  fake.on("PATCH", "api/cull/session/s1/decision", {200, decisionReply()});
  CullShortcutSettings keys;
  CullDecisionButtons buttons(store, keys);
  CullStarRow stars(store, keys);
  EXPECT_FALSE(buttons.isActive(2));  // no photo: not even "未标"
  QJsonObject s = session("s1", QJsonArray{group("g1", QJsonArray{photo("/p/a.jpg", "pick", 3), photo("/p/b.jpg", "maybe")},
                                                 "/p/a.jpg")});
  open(s);
  // Button 0 stands for pick, 1 for reject and 2 for no flag. The photo is picked, so the first is
  // lit.
  EXPECT_TRUE(buttons.isActive(0));
  EXPECT_FALSE(buttons.isActive(1));
  EXPECT_EQ(buttons.keyText(0), "P");
  buttons.press(0);  // the same flag again: nothing sent, nothing recorded
  EXPECT_TRUE(store.undoStack().empty());

  EXPECT_TRUE(stars.isFilled(3));
  EXPECT_FALSE(stars.isFilled(4));
  EXPECT_EQ(stars.starToolTip(2), "2 星 · 2");
  // The rating is 3, so pressing star 3 again clears it to 0. Star 2, pressed next, isn't the
  // current rating and sets 2. Button 0 clears whatever is set.
  stars.press(3);  // the lit highest star clears
  EXPECT_EQ(store.currentPhoto()->rating, 0);
  stars.press(2);
  EXPECT_EQ(store.currentPhoto()->rating, 2);
  stars.press(0);
  EXPECT_EQ(store.currentPhoto()->rating, 0);
  // Each star and the clear button is a button for assistive technology.
  QAccessibleInterface* row = QAccessible::queryAccessibleInterface(&stars);
  ASSERT_TRUE(row);
  // Five stars and the clear button. Children count from 0 while stars count from 1, so child 3 is
  // the fourth star and child 5 the clear button.
  ASSERT_EQ(row->childCount(), 6);
  QStringList names;
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(row->child(i)->role(), QAccessible::Button);
    names << row->child(i)->text(QAccessible::Name);
  }
  EXPECT_EQ(names, QStringList({"1 星", "2 星", "3 星", "4 星", "5 星", "清除评分"}));
  row->child(3)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(store.currentPhoto()->rating, 4);
  row->child(5)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(store.currentPhoto()->rating, 0);

  // The second photo carries "maybe". The "no flag" button must stay unlit too, because the photo
  // has a flag, if one the buttons don't know.
  store.stepPhoto(1);  // a flag none of the buttons names
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(buttons.isActive(i));
  // Saves run behind the changes, so the count below is reliable only after saving has ended.
  ASSERT_TRUE(runUntil([&] { return !store.isSaving(); }));
  // One PATCH for each real change: 3 to 0, 0 to 2, 2 to 0, 0 to 4 and 4 to 0. The press on the
  // flag already set adds none.
  EXPECT_EQ(fake.count("PATCH", "api/cull/session/s1/decision"), 5);
}

TEST_F(CullViewsTest, KeyMapByMode) {
  fake.on("PATCH", "api/cull/session/s1/decision", {200, decisionReply()});
  // The monitor isn't handed a settings object, so the shared bindings are put back to their
  // defaults before keys are tried.
  CullShortcutSettings::shared().reset();
  open(session("s1", QJsonArray{group("g1", QJsonArray{photo("/p/a1.jpg"), photo("/p/a2.jpg")}, "/p/a1.jpg"),
                                group("g2", QJsonArray{photo("/p/b1.jpg")}, "/p/b1.jpg")}));
  QWidget page;
  CullKeyMonitor keys;
  keys.start(store, &page);
  keys.start(store, &page);  // a second start replaces the first
  EXPECT_TRUE(keys.isRunning());

  store.setMode(CullViewMode::grid);
  // The return value says whether the key was used. False leaves it to whoever else wants it. The
  // last argument marks a key repeated by being held down.
  EXPECT_FALSE(keys.handle(Qt::Key_P, {}, false));  // decisions only in the loupe and compare
  keys.handle(Qt::Key_Right, {}, false);            // next group, opened in the loupe
  EXPECT_EQ(store.selectedGroupID(), "g2");
  EXPECT_EQ(store.mode(), CullViewMode::loupe);
  keys.handle(Qt::Key_Escape, {}, false);
  EXPECT_EQ(store.mode(), CullViewMode::grid);
  // Goes back to g1, the group with two photos, which the compare mode and the Trash title below
  // depend on. Escape then makes sure the grid is shown before Return is tried.
  keys.handle(Qt::Key_Up, {}, false);
  keys.handle(Qt::Key_Escape, {}, false);
  keys.handle(Qt::Key_Return, {}, false);  // grid: opens the current group
  EXPECT_EQ(store.mode(), CullViewMode::loupe);
  EXPECT_FALSE(keys.handle(Qt::Key_Return, {}, false));  // loupe: nothing
  keys.handle(Qt::Key_Space, {}, false);
  EXPECT_TRUE(store.showZoom());
  // The zoom is closed through the store so that the next keys start from the plain loupe.
  store.setShowZoom(false);

  keys.handle(Qt::Key_C, Qt::ShiftModifier, false);  // Shift + letter acts as the letter
  EXPECT_EQ(store.mode(), CullViewMode::compare);
  // Escape goes back one level at a time: from compare to the loupe here, from the loupe to the
  // grid above.
  keys.handle(Qt::Key_Escape, {}, false);
  EXPECT_EQ(store.mode(), CullViewMode::loupe);

  keys.handle(Qt::Key_P, {}, false);
  keys.handle(Qt::Key_P, {}, true);  // a held key keeps once
  EXPECT_EQ(store.undoStack().size(), 1u);
  // With Alt or Meta a decision key isn't used, so the flag stays "pick". Undo below is the
  // exception and accepts Alt beside Ctrl.
  EXPECT_FALSE(keys.handle(Qt::Key_X, Qt::AltModifier, false));
  EXPECT_FALSE(keys.handle(Qt::Key_X, Qt::MetaModifier, false));
  EXPECT_EQ(store.currentPhoto()->flag, "pick");
  // The rating becomes the latest entry for undo, after the pick. Undo therefore takes back the 3
  // and leaves the flag alone, and redo with Shift brings the 3 back.
  keys.handle(Qt::Key_3, {}, false);
  EXPECT_EQ(store.currentPhoto()->rating, 3);
  keys.handle(Qt::Key_Z, Qt::ControlModifier | Qt::AltModifier, false);  // undo, Alt or not
  EXPECT_EQ(store.currentPhoto()->rating, 0);
  keys.handle(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier, false);
  EXPECT_EQ(store.currentPhoto()->rating, 3);

  keys.handle(Qt::Key_Backspace, Qt::ControlModifier, false);  // the loupe trashes the photo only
  // The key only raises a request, which waits for an answer. It is cancelled before the next key
  // so that the second check can't read the first request.
  ASSERT_TRUE(store.pendingTrash());
  EXPECT_EQ(store.pendingTrash()->photoCount, 1);
  store.cancelTrash();
  store.setMode(CullViewMode::grid);
  keys.handle(Qt::Key_Delete, Qt::ControlModifier, false);  // the grid the whole group
  ASSERT_TRUE(store.pendingTrash());
  EXPECT_EQ(store.pendingTrash()->title, "将这一组的 2 张照片移到回收站？");
  store.cancelTrash();

  // A stopped monitor leaves keys unused, even Right, which moved to the next group before.
  keys.stop();
  EXPECT_FALSE(keys.handle(Qt::Key_Right, {}, false));
  // Lets the saves from the pick, the rating, undo and redo end before the fixture takes down the
  // store and the service.
  ASSERT_TRUE(runUntil([&] { return !store.isSaving(); }));
}

TEST_F(CullViewsTest, KeysForAnotherWindowNeverReachTheSession) {
  open(session("s1", QJsonArray{group("g1", QJsonArray{photo("/p/a1.jpg")}), group("g2", QJsonArray{photo("/p/b1.jpg")})}));
  store.setMode(CullViewMode::grid);
  QWidget page;
  page.resize(300, 200);
  page.show();
  QWidget other;
  other.resize(300, 200);
  other.show();
  CullKeyMonitor keys;
  // The monitor is tied to `page` and thereby to its window. The same Down key moves the session
  // from g1 to g2 when sent there, and does nothing when sent to `other`.
  keys.start(store, &page);
  ASSERT_TRUE(WindowKeys::activate(other));
  // The key goes to the window and not straight to a widget, so it takes the usual way through the
  // window to whichever widget has the focus.
  QTest::keyClick(other.windowHandle(), Qt::Key_Down);
  EXPECT_EQ(store.selectedGroupID(), "g1");
  ASSERT_TRUE(WindowKeys::activate(page));
  QTest::keyClick(page.windowHandle(), Qt::Key_Down);
  EXPECT_EQ(store.selectedGroupID(), "g2");
  // A text field of the page's window takes its keys for itself.
  auto* field = new QLineEdit(&page);
  field->show();
  // Without the focus in the field, Up would go back to g1. Staying on g2 shows that the key was
  // left to the field.
  field->setFocus();
  QTest::keyClick(page.windowHandle(), Qt::Key_Up);
  EXPECT_EQ(store.selectedGroupID(), "g2");
}

// Decision keys read the key without its modifiers: Shift+1 … Shift+5 rate as 1 … 5 do, whatever
// the layout prints on the digit row (the window system's key codes 10 … 19 name its keys).
TEST_F(CullViewsTest, ShiftedDigitsRateLikeDigitsOnAnyLayout) {
  fake.on("PATCH", "api/cull/session/s1/decision", {200, decisionReply()});
  CullShortcutSettings::shared().reset();
  open(session("s1", QJsonArray{group("g1", QJsonArray{photo("/p/a1.jpg"), photo("/p/a2.jpg")}, "/p/a1.jpg")}));
  // Digits and P are decision keys, which the grid ignores, so the loupe has to be shown.
  store.setMode(CullViewMode::loupe);
  QWidget page;
  page.resize(300, 200);
  page.show();
  ASSERT_TRUE(WindowKeys::activate(page));
  CullKeyMonitor keys;
  keys.start(store, &page);
  // Code 10 is the key for 1, 14 the one for 5 and 19 the one for 0. A German Shift+2 arrives as a
  // quotation mark with code 11 and must rate 2. The cases share one photo, and each expected
  // rating differs from the one before it (1, 2, 3, 4, 5, 2, 1, 3, 0), so a key that does nothing
  // is noticed. Keep that when adding cases.
  const struct {
    int key;
    Qt::KeyboardModifiers modifiers;
    quint32 code;
    QString text;
    qint64 rating;
  } cases[] = {
      {Qt::Key_Exclam, Qt::ShiftModifier, 10, "!", 1},      // US
      {Qt::Key_At, Qt::ShiftModifier, 11, "@", 2},          // US
      {Qt::Key_NumberSign, Qt::ShiftModifier, 12, "#", 3},  // US
      {Qt::Key_Dollar, Qt::ShiftModifier, 13, "$", 4},      // US
      {Qt::Key_Percent, Qt::ShiftModifier, 14, "%", 5},     // US
      {Qt::Key_QuoteDbl, Qt::ShiftModifier, 11, "\"", 2},   // German
      {Qt::Key_Ampersand, Qt::NoModifier, 10, "&", 1},      // French, unshifted
      {Qt::Key_3, Qt::ShiftModifier, 12, "3", 3},           // French, shifted
      {Qt::Key_0, Qt::NoModifier, 19, "0", 0},
  };
  for (const auto& c : cases) {
    WindowKeys::press(page, c.key, c.modifiers, c.code, c.text);
    EXPECT_EQ(store.currentPhoto()->rating, c.rating) << c.text.toStdString();
  }
  // Shift with a letter is the letter.
  QTest::keyClick(page.windowHandle(), Qt::Key_P, Qt::ShiftModifier);
  EXPECT_EQ(store.currentPhoto()->flag, "pick");
  ASSERT_TRUE(runUntil([&] { return !store.isSaving(); }));
}

// While a workspace tour is shown, Space, Return and the arrows step the tour: the session
// neither opens the group nor moves.
TEST_F(CullViewsTest, KeysStandAsideWhileATourIsShown) {
  open(session("s1", QJsonArray{group("g1", QJsonArray{photo("/p/a1.jpg")}), group("g2", QJsonArray{photo("/p/b1.jpg")})}));
  store.setMode(CullViewMode::grid);
  QWidget page;
  page.resize(300, 200);
  page.show();
  QApplication::setActiveWindow(&page);
  CullKeyMonitor keys;
  keys.start(store, &page);
  // The flag is static and outlives the test, so it must be cleared again, both for the last check
  // here and for the tests that follow.
  TabTourRuntime::isActive = true;
  // Without the tour, Return would open g1 in the loupe and the arrows would move to g2, so the
  // unchanged mode and group show that the keys were left alone.
  for (const Qt::Key key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Right, Qt::Key_Down}) QTest::keyClick(&page, key);
  TabTourRuntime::isActive = false;
  EXPECT_EQ(store.mode(), CullViewMode::grid);
  EXPECT_EQ(store.selectedGroupID(), "g1");
  // The same key works once the flag is cleared, with no new `start`: the monitor kept running
  // during the tour.
  QTest::keyClick(&page, Qt::Key_Down);
  EXPECT_EQ(store.selectedGroupID(), "g2");
}

TEST_F(CullViewsTest, WorkspaceFrameTopBar) {
  CullSession s;
  s.date = "2024-06-01";
  s.folderPath = "/home/a/Pictures/Trip";
  EXPECT_EQ(CullWorkspaceView::subtitle(s, "/home/a"), "2024-06-01 · ~/Pictures/Trip");
  s.folderPath = "/home/ab/x";  // a sibling of the home folder stays whole
  EXPECT_EQ(CullWorkspaceView::subtitle(s, "/home/a"), "2024-06-01 · /home/ab/x");
  // Percentages are rounded to whole numbers with halves going up, so 12.5 gives 13%. NaN reads as
  // 0%.
  const std::pair<double, const char*> percents[] = {{42.86, "43%"}, {12.5, "13%"}, {0, "0%"}, {std::nan(""), "0%"}};
  for (const auto& [value, text] : percents) EXPECT_EQ(CullWorkspaceView::percentText(value), text) << value;
  EXPECT_EQ(CullWorkspaceView::truncationText(1200, 3456), "单次最多载入 1,200 张，已跳过其余 3,456 张，建议按拍摄日分目录。");

  std::optional<CullConfirmAction> asked;
  int handoffs = 0;
  CullViewSlots none;
  QJsonObject mixed = mixedSession();
  // A session already handed off makes the button offer to do it again.
  mixed["status"] = "handoff";
  open(mixed);
  // The frame itself neither hands off nor deletes: it reports both through these callbacks, and
  // the test records what was asked for.
  CullWorkspaceView frame(store, [&] { ++handoffs; }, [&](CullConfirmAction a) { asked = a; }, none);
  frame.resize(1200, 700);
  frame.show();
  // Kept paths go by photo, not by group: b1 is kept although its group counts as rejected. A RAW
  // companion follows right after its own photo, so three picks give four paths.
  EXPECT_EQ(CullWorkspaceView::keptPaths(*store.current()),
            QStringList({"/p/a1.jpg", "/p/a1.arw", "/p/a2.jpg", "/p/b1.jpg"}));
  EXPECT_EQ(frame.handoffButton().text(), "再次交接");
  frame.handoffButton().click();
  EXPECT_EQ(handoffs, 1);
  EXPECT_FALSE(frame.showsTruncationBanner());

  // A one-photo group offers no compare, and choosing it is refused with a toast.
  store.openGroup(store.current()->groups[3]);
  EXPECT_EQ(frame.offeredModes().size(), 2u);
  frame.chooseMode(CullViewMode::compare);
  EXPECT_EQ(store.mode(), CullViewMode::loupe);
  ASSERT_TRUE(store.feedback());
  EXPECT_EQ(store.feedback()->text, "这一组只有一张，不需要对比");
  frame.chooseMode(CullViewMode::grid);
  EXPECT_EQ(frame.stage(), &frame.grid());

  // The kept set goes on named after its session; the mode switch shows each mode's symbol.
  EXPECT_EQ(frame.nextStepMenu().label(), "Session");
  // The same number as the kept paths above, with a1's RAW counted as a file of its own.
  EXPECT_EQ(frame.nextStepMenu().count(), 4);

  QMenu* menu = frame.buildMoreMenu();
  QStringList titles, red;
  for (QAction* a : menu->actions()) {
    titles << a->text();
    if (DSMenu::isDestructive(a)) red << a->text();
  }
  // The empty title is the separator between the harmless actions and the red ones.
  EXPECT_EQ(titles, QStringList({"重新分析这一组", "在文件管理器显示当前照片", "打开拍摄文件夹", "", "将当前照片移到回收站…",
                                 "清空评分与旗标…", "删除这个会话…"}));
  EXPECT_EQ(red, QStringList({"将当前照片移到回收站…", "清空评分与旗标…", "删除这个会话…"}));
  // Deleting goes out as a question through the callback. The session stays open, and the steps
  // below go on using it.
  menu->actions().last()->trigger();
  EXPECT_EQ(asked, CullConfirmAction::del);
  delete menu;

  // While the group is analysed the AI button's label is a spinner alone.
  fake.on("POST", "api/cull/session/s1/analyze", {500, R"({"detail":"x"})", std::chrono::milliseconds(300)});
  // The 300 ms delay leaves time to see the busy state. The answer is a failure on purpose: the
  // button has to get its label back in that case as well.
  store.openGroup(store.current()->groups[2]);
  EXPECT_EQ(frame.aiButton().text(), "AI 复核");
  store.analyzeCurrentGroup();
  ASSERT_TRUE(runUntil([&] { return store.isAnalyzing(); }));
  EXPECT_EQ(frame.aiButton().text(), "");
  EXPECT_TRUE(frame.aiSpinner().isVisible());
  EXPECT_FALSE(frame.aiButton().isEnabled());
  ASSERT_TRUE(runUntil([&] { return !store.isAnalyzing(); }));
  EXPECT_FALSE(frame.aiSpinner().isVisible());
  EXPECT_EQ(frame.aiButton().text(), "AI 复核");

  // Loaded under a new id while the frame is showing: the banner has to appear from the session
  // change alone, without building a new frame.
  QJsonObject truncated = mixedSession();
  truncated["id"] = "s9";
  truncated["truncated"] = 1;
  open(truncated);
  EXPECT_TRUE(frame.showsTruncationBanner());
}

TEST_F(CullViewsTest, FolderPreviewSheetStatesAndStart) {
  // Different times are shown to the minute, and one single moment is shown once, with its
  // seconds. If the first time is missing there is no range at all. Times without a date in front
  // work the same way.
  const struct {
    const char *first, *last, *range;
  } ranges[] = {{"2024-05-01 09:14:22", "2024-05-01 11:02:09", "09:14–11:02"},
                {"2024-05-01 09:14:22", "2024-05-01 09:14:22", "09:14:22"},
                {"", "2024-05-01 11:02:09", ""},
                {"09:14:22", "11:02:09", "09:14–11:02"}};
  for (const auto& r : ranges) {
    CullScene scene;
    scene.firstTime = r.first;
    scene.lastTime = r.last;
    EXPECT_EQ(CullFolderPreviewSheet::timeRange(scene), r.range) << r.first;
  }
  // The line joins the parts that exist, so a missing camera or time range leaves no stray
  // separator behind.
  const struct {
    const char *camera, *first, *last, *line;
  } details[] = {{"X-T5", "2024-05-01 09:14:22", "2024-05-01 11:02:09", "X-T5 · 12 组 · 09:14–11:02"},
                 {"", "2024-05-01 09:14:22", "2024-05-01 11:02:09", "12 组 · 09:14–11:02"},
                 {"X-T5", "", "", "X-T5 · 12 组"},
                 {"", "", "", "12 组"}};
  for (const auto& d : details) {
    CullScene scene;
    scene.camera = QString::fromUtf8(d.camera);
    scene.groupCount = 12;
    scene.firstTime = d.first;
    scene.lastTime = d.last;
    EXPECT_EQ(CullFolderPreviewSheet::detailLine(scene), QString::fromUtf8(d.line)) << d.camera << "|" << d.first;
  }
  EXPECT_EQ(CullFolderPreviewSheet::shownPath("/home/a/Pictures/Trip", "/home/a"), "~/Pictures/Trip");
  // The home folder is matched by whole path parts: "/home/a2" starts with the same letters as
  // "/home/a" but isn't inside it.
  EXPECT_EQ(CullFolderPreviewSheet::shownPath("/home/a2/x", "/home/a"), "/home/a2/x");
  EXPECT_EQ(CullFolderPreviewSheet::shownPath("/media/Card/DCIM", "/home/a"), "/media/Card/DCIM");

  CullFolderPreviewSheet sheet(store);
  EXPECT_EQ(sheet.content(), CullFolderPreviewSheet::Content::empty);
  EXPECT_EQ(sheet.emptyText(), "这个文件夹里没有可选的摄影作品");
  const QByteArray preview = bytes(QJsonObject{
      {"folder_path", "/photos/day"},
      {"folder_name", "day"},
      {"photo_count", 12},
      {"raw_count", 0},
      {"scenes", QJsonArray{QJsonObject{{"date", "2024-06-01"}, {"photo_count", 8}, {"raw_count", 1}, {"group_count", 3},
                                        {"camera", "X-T5"}, {"first_time", "2024:06:01 09:14:00"},
                                        {"last_time", "2024:06:01 11:02:00"}},
                            QJsonObject{{"date", "2024-06-02"}, {"photo_count", 4}, {"raw_count", 0}, {"group_count", 2},
                                        {"camera", "X-T5"}, {"first_time", ""}, {"last_time", ""}}}}});
  fake.on("POST", "api/cull/preview", {200, preview});
  await(store.previewFolder("/photos/day"));
  // The store's error message is printed on failure, since a preview that didn't load would
  // otherwise show up here just as the wrong content.
  ASSERT_EQ(sheet.content(), CullFolderPreviewSheet::Content::days) << store.errorMessage().value_or("").toStdString();
  EXPECT_EQ(sheet.rowDates(), QStringList({"2024-06-01", "2024-06-02"}));
  // The totals come from the preview's own fields and aren't summed from the days: the first day
  // has one RAW, yet the total given is 0. A zero is shown here, not left out.
  EXPECT_EQ(sheet.statTexts(), QStringList({"12 张", "0 RAW", "2 个拍摄日"}));

  // A failed creation keeps the day list and says why (a failure the list would otherwise hide).
  fake.on("POST", "api/cull/sessions", {500, R"({"detail":"磁盘已满"})"});
  sheet.show();
  // The sheet is shown first, because the failed start must leave it open and the later successful
  // one must close it. The message adds the status code to the service's own text.
  await(sheet.start("/photos/day", "2024-06-01"));
  EXPECT_TRUE(sheet.isVisible());
  EXPECT_EQ(sheet.content(), CullFolderPreviewSheet::Content::days);
  EXPECT_EQ(sheet.creationError(), "磁盘已满（500）");

  // Replaces the failing answer for the same address, so the second try goes through with the
  // sheet's state left over from the first.
  fake.on("POST", "api/cull/sessions", {200, bytes(mixedSession())});
  await(sheet.start("/photos/day", "2024-06-01"));
  ASSERT_TRUE(store.current());
  EXPECT_FALSE(sheet.isVisible());
  const auto sent = bodies("POST", "api/cull/sessions");
  // Failed requests are recorded too, so there are two bodies and the last belongs to the try that
  // worked.
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent.back()["folder_path"].toString(), "/photos/day");
  EXPECT_EQ(sent.back()["date"].toString(), "2024-06-01");
}

TEST_F(CullViewsTest, HomePageListsAndHeroFromTheOverview) {
  QJsonArray sessions, folders;
  // More entries than the page shows: of 20 sessions 8 appear, of 15 folders 12.
  for (int i = 0; i < 20; ++i) sessions.append(sessionSummary(QString("s%1").arg(i)));
  for (int i = 0; i < 15; ++i) {
    QJsonObject f{{"folder_path", QString("/photos/f%1").arg(i)}, {"name", QString("f%1").arg(i)}, {"count", 300},
                  {"raw_count", 60}, {"latest", "2024:05:12 10:20:30"}};
    // Covers exist for odd folders only. The hero skips folders without one and takes the first
    // three it finds: f1, f3 and f5. The preferred directory needs no cover and is simply the
    // first folder, f0.
    if (i % 2 == 1) f["cover_path"] = QString("/photos/f%1/1.jpg").arg(i);
    folders.append(f);
  }
  fake.on("GET", "api/cull/overview", {200, bytes(QJsonObject{{"sessions", sessions}, {"suggested_folders", folders}})});
  CullHomeView home(store);
  EXPECT_FALSE(home.offersLatestShoot());
  EXPECT_FALSE(home.preferredDirectory());
  await(store.loadOverview());
  EXPECT_EQ(home.shownSessionCount(), 8);
  EXPECT_EQ(home.shownFolderCount(), 12);
  EXPECT_EQ(home.heroCoverPaths(), QStringList({"/photos/f1/1.jpg", "/photos/f3/1.jpg", "/photos/f5/1.jpg"}));
  EXPECT_EQ(home.preferredDirectory(), "/photos/f0");
  EXPECT_TRUE(home.offersLatestShoot());

  // The pointer moving from card 2 straight onto card 3.
  EXPECT_EQ(CullHomeView::hoverLook(3, 3).scale, 1.052);
  // The first argument is the card's position, the second the hovered one. The hovered card grows
  // most (1.052), its direct neighbour less (1.016), and a distant card shrinks a little (0.988).
  // With nothing hovered the scale is 1.0.
  EXPECT_EQ(CullHomeView::hoverLook(2, 3).lift, 1.5);
  EXPECT_EQ(CullHomeView::hoverLook(4, 3).order, 5);
  EXPECT_EQ(CullHomeView::hoverLook(0, 3).scale, 0.988);
  EXPECT_EQ(CullHomeView::hoverLook(0, std::nullopt).scale, 1.0);
  // The workflow's steps carry their numbers.
  for (const char* step : {"01", "02", "03"}) {
    auto* number = home.findChild<QLabel*>(QStringLiteral("cull.home.step") + step);
    ASSERT_TRUE(number) << step;
    // The numbers are drawn as pictures, so the label's pixmap is checked and not its text.
    EXPECT_FALSE(number->pixmap().isNull()) << step;
  }
  // The strip paints its cards at that scale.
  const QList<CullSessionCard*> cards = home.findChildren<CullSessionCard*>();
  // The hover checks use positions 0, 2 and 3, and the list order is taken to be the order in the
  // strip.
  ASSERT_GE(cards.size(), 5);
  // Reads the scale the card is heading for, so the checks needn't wait for an animation. A card
  // without the effect counts as 1.0.
  const auto scaleOf = [](QWidget* card) {
    auto* effect = qobject_cast<GalleryHoverMagnificationEffect*>(card->graphicsEffect());
    return effect ? effect->target().scale : 1.0;
  };
  QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
  QApplication::sendEvent(cards[3], &enter);
  EXPECT_EQ(scaleOf(cards[3]), 1.052);
  EXPECT_EQ(scaleOf(cards[2]), 1.016);
  EXPECT_EQ(scaleOf(cards[0]), 0.988);
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(cards[3], &leave);
  EXPECT_EQ(scaleOf(cards[3]), 1.0);

  // A session card is one button: its name says what it holds, and a press opens it.
  QAccessibleInterface* card = QAccessible::queryAccessibleInterface(cards[0]);
  ASSERT_TRUE(card);
  EXPECT_EQ(card->role(), QAccessible::Button);
  EXPECT_EQ(card->text(QAccessible::Name), cards[0]->session().name + "，3 张，1 已审");
  EXPECT_EQ(card->text(QAccessible::Description), "打开这个选片会话继续审片");
  // The texts on the card aren't offered one by one: the name above already holds them.
  EXPECT_EQ(card->childCount(), 0);
  // A 404 is enough here, as the test only needs to see that the press asks for this session.
  fake.on("GET", "api/cull/session/" + cards[0]->session().id, {404, R"({"detail":"gone"})"});
  card->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  ASSERT_TRUE(runUntil([&] { return fake.count("GET", "api/cull/session/" + cards[0]->session().id) == 1; }));

  CullFolderSuggestion f;
  f.folderPath = "/media/Card/DCIM/未命名文件夹 2";
  f.name = "未命名文件夹 2";
  f.count = 300;
  f.rawCount = 60;
  // A generic name such as "未命名文件夹 2" says little by itself, so the parent folder is put in front
  // of it.
  EXPECT_EQ(CullSuggestedFolderCard::displayName(f), "DCIM / 未命名文件夹 2");
  EXPECT_EQ(CullSuggestedFolderCard::countText(f), "300 张 · RAW 60");
  f.rawCount = 0;
  EXPECT_EQ(CullSuggestedFolderCard::countText(f), "300 张");
  // Colons in the date part become dashes and the time is dropped. A date already in that form
  // passes unchanged, and an empty text gives no date.
  EXPECT_EQ(CullSuggestedFolderCard::dateText("2024:05:12 10:20:30"), "2024-05-12");
  EXPECT_EQ(CullSuggestedFolderCard::dateText("2024-05-12"), "2024-05-12");
  EXPECT_FALSE(CullSuggestedFolderCard::dateText(""));
}

// Switching to dark while the home page is shown redraws its canvas and texts in dark colours,
// and back.
TEST_F(CullViewsTest, HomePageFollowsAnAppearanceSwitchWhileShown) {
  fake.on("GET", "api/cull/overview", {200, bytes(overview({"s1"}))});
  // Set explicitly, because the appearance is shared and `lightTitle` below has to be a light
  // colour. The loop ends on light, so the next test starts from there.
  Appearance::shared().setMode(QStringLiteral("light"));
  CullHomeView home(store);
  home.resize(1100, 800);
  home.show();
  await(store.loadOverview());
  // Looks the label up by its text on each call, so it also works if the page rebuilds its labels.
  // If no label matches, the invalid colour returned fails the comparison.
  const auto heroTitle = [&] {
    for (QLabel* l : home.findChildren<QLabel*>()) {
      if (l->text() == "按拍摄日分组选片") return l->palette().color(QPalette::WindowText);
    }
    return QColor();
  };
  const QColor lightTitle = heroTitle();
  for (const char* mode : {"dark", "light"}) {
    Appearance::shared().setMode(QString::fromLatin1(mode));
    QApplication::processEvents();
    EXPECT_EQ(home.palette().color(QPalette::Window), DS::Color::canvas.current()) << mode;
    EXPECT_EQ(heroTitle(), DS::System::label.current()) << mode;
    // The expected colours follow the mode themselves, so the equality checks alone would also
    // pass if nothing had changed. Comparing with the light title rules that out.
    if (QLatin1String(mode) == "dark") { EXPECT_NE(heroTitle(), lightTitle); }
  }
}

TEST(CullDropTarget, AFolderOrAFilesFolderThatExists) {
  QTemporaryDir dir;
  const QString file = dir.filePath("IMG_1.jpg");
  // Opening for writing creates the file; it stays empty, as only its existence matters.
  QFile(file).open(QIODevice::WriteOnly);
  EXPECT_EQ(CullHeroFolderDropView::folderForDrop({QUrl::fromLocalFile(dir.path())}), QDir(dir.path()).absolutePath());
  // A file stands for the folder it lies in. With several URLs the first one decides, even though
  // the second is a folder that exists.
  EXPECT_EQ(CullHeroFolderDropView::folderForDrop({QUrl::fromLocalFile(file), QUrl::fromLocalFile("/etc")}),
            QDir(dir.path()).absolutePath());
  EXPECT_FALSE(CullHeroFolderDropView::folderForDrop({QUrl::fromLocalFile(dir.filePath("gone"))}));
  EXPECT_FALSE(CullHeroFolderDropView::folderForDrop({}));
  // A web address has no local folder behind it, so the drop is refused.
  EXPECT_FALSE(CullHeroFolderDropView::folderForDrop({QUrl("https://example.com/a.jpg")}));
}

TEST_F(CullViewsTest, PageRootSwitchesPagesConfirmsAndFloatsTheToast) {
  fake.on("GET", "api/cull/overview", {200, bytes(overview({"s1"}))});
  fake.on("GET", "api/macos/apps", {200, R"({"apps":[]})"});
  CullViewSlots none;
  NativeCullView page(store, none);
  // No dialogs are opened, so the test gives the answers itself through `answerTrash` and
  // `answerConfirm`.
  page.setShowsDialogs(false);
  page.resize(1200, 800);
  page.show();
  EXPECT_FALSE(page.showsWorkspace());
  store.showFeedback(CullFeedback::Kind::info, "你好");
  // On the home page the toast sits 22 above the bottom. In the workspace, where there is a status
  // bar, it is 46.
  EXPECT_EQ(page.bannerBottomPadding(), 22);
  EXPECT_TRUE(page.banner().testAttribute(Qt::WA_TransparentForMouseEvents));
  // The toast rises in from the bottom edge; one that replaces it enters anew.
  ASSERT_TRUE(runUntil([&] { return page.banner().geometry() == page.bannerRestingRect(); }));
  store.showFeedback(CullFeedback::Kind::success, "第二条");
  // A larger y is further down. The first toast had reached its resting place before this one was
  // shown, so the lower position can only come from the new toast's own entrance.
  EXPECT_GT(page.banner().y(), page.bannerRestingRect().y());
  ASSERT_TRUE(runUntil([&] { return page.banner().geometry() == page.bannerRestingRect(); }));
  EXPECT_EQ(page.banner().feedback().text, "第二条");

  open(mixedSession());
  EXPECT_TRUE(page.showsWorkspace());
  // The status bar belongs to the workspace, so it's checked before the padding that goes with it.
  ASSERT_TRUE(page.statusBar());
  EXPECT_EQ(page.bannerBottomPadding(), 46);

  // Cancelling the Trash confirmation always clears the request.
  store.requestTrash(store.current()->groups[0]);
  page.answerTrash(false);
  EXPECT_FALSE(store.pendingTrash());

  // Deleting the session after confirming goes back to the home page.
  fake.on("DELETE", "api/cull/session/s1", {200, R"({"status":"deleted"})"});
  // Asking and answering are two steps: the request stays readable until it is answered, and
  // answering clears it and sends the DELETE.
  page.requestConfirm(CullConfirmAction::del);
  EXPECT_EQ(page.confirmAction(), CullConfirmAction::del);
  await(page.answerConfirm(true));
  EXPECT_FALSE(page.confirmAction());
  EXPECT_EQ(fake.count("DELETE", "api/cull/session/s1"), 1);
  EXPECT_FALSE(store.current());
  EXPECT_FALSE(page.showsWorkspace());
  // The workspace leaves as it came in: its picture fades out towards the trailing edge, over
  // the home page, and takes no clicks meanwhile.
  if (!Appearance::shared().reduceMotion()) {
    // A guarded pointer, because the label deletes itself when its animation ends, possibly while
    // the test is waiting.
    QPointer<QLabel> leaving = page.findChild<QLabel*>("cull.leavingWorkspace");
    ASSERT_TRUE(leaving);
    EXPECT_TRUE(leaving->testAttribute(Qt::WA_TransparentForMouseEvents));
    const int startX = leaving->x();
    // Accepts a label that is already gone, in case the animation ends between two looks at its
    // position.
    ASSERT_TRUE(runUntil([&] { return !leaving || leaving->x() > startX; }));
    ASSERT_TRUE(runUntil([&] { return leaving.isNull(); }));
  }
}

}  // namespace

// A decision toast shows the whole text on its line: the file name after "保留：" was wrapped
// out of the banner.
TEST(CullFeedbackBanner, ShowsTheWholeTextItWasSizedFor) {
  // Latin file names, a long name and plain Chinese text differ in width, so the measured size is
  // tried against several kinds of text.
  for (const char* text : {"保留：DSC_0001.JPG", "淘汰：IMG_20240601_100000.HEIC", "3 星：a.jpg", "你好"}) {
    CullFeedbackBanner banner;
    banner.setFeedback({CullFeedback::Kind::info, QString::fromUtf8(text)});
    const QSize size = banner.sizeFor(560);
    banner.resize(size);
    QImage image(size, QImage::Format_ARGB32);
    // A new image has undefined pixels. White makes sure that the dark pixels found later were
    // painted by the banner.
    image.fill(Qt::white);
    banner.render(&image);
    // Finds the rightmost dark pixel. Starting at -1 means that a banner that paints no text fails
    // the check as well.
    int inkRight = -1;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        if (qGray(image.pixel(x, y)) < 100) inkRight = std::max(inkRight, x);
      }
    }
    // The last ink may end at most 23 pixels (13 + 10) before the right shadow margin. A banner
    // 200 wide with a right margin of 20 would need ink at 157 or beyond. Text wrapped or cut off
    // ends much earlier.
    EXPECT_GE(inkRight, size.width() - CullFeedbackBanner::shadowMargins().right() - 13 - 10)
        << text << ": the text ends before its measured width";
  }
}

// The window's subtitle follows the open session's counts as decisions land.
TEST(CullWindowSubtitle, CountsOfTheOpenSession) {
  // The subtitle takes a pointer to the summary, and null stands for no open session. It then
  // shows the general text in place of counts.
  EXPECT_EQ(cullWindowSubtitle(nullptr), "选片台 · 键盘过片 · 写入 XMP");
  CullSession session;
  session.summary.reviewed = 12;
  session.summary.photoCount = 40;
  session.summary.picked = 5;
  EXPECT_EQ(cullWindowSubtitle(&session.summary), "12/40 已审 · 保留 5");
}
