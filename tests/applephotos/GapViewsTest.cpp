// The gap workspace's grid, banners, sheets, footer and toolbar over hand-made inputs.
#include "applephotos/ApplePhotoFailureList.h"
#include "applephotos/ApplePhotoGridCard.h"
#include "applephotos/ApplePhotoGridLayout.h"
#include "applephotos/ApplePhotoGridToolbar.h"
#include "applephotos/ApplePhotoGridView.h"
#include "applephotos/ApplePhotoGroupCard.h"
#include "applephotos/ApplePhotoImportBlockBanner.h"
#include "applephotos/ApplePhotoImportPreflightSheet.h"
#include "applephotos/ApplePhotoImportProgressBanner.h"
#include "applephotos/ApplePhotoImportReportBanner.h"
#include "applephotos/ApplePhotoImportReportSheet.h"

#include "design/DS.h"
#include "design/DSClampedLabel.h"
#include "design/DSPillButton.h"

#include "EventLoop.h"

#include <QAccessible>
#include <QApplication>
#include <QHelpEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QSet>
#include <QTest>
#include <QToolTip>

#include <gtest/gtest.h>

namespace {

// The numbering makes lists comparable across calls: photos(620) begins with the same 120 items as
// photos(120), so a grid can see an append, while another prefix shares no path with them.
std::vector<ApplePhotoItem> photos(int count, const QString& prefix = "p", int from = 0) {
  std::vector<ApplePhotoItem> items;
  for (int i = from; i < from + count; ++i) {
    ApplePhotoItem item;
    item.filePath = QString("/photos/%1%2.jpg").arg(prefix).arg(i);
    item.fileName = QString("%1%2.jpg").arg(prefix).arg(i);
    items.push_back(item);
  }
  return items;
}

ApplePhotoImportFailure failure(const QString& name, ApplePhotoImportFailureCategory category) {
  ApplePhotoImportFailure f;
  f.filePath = "/photos/" + name;
  f.fileName = name;
  f.category = category;
  f.message = "不行";
  return f;
}

TEST(GapGridLayoutTest, ColumnsCardsAndHeightFollowTheWidth) {
  struct Case {
    qreal width;
    int columns;
    qreal card;
    qreal stride;
  };
  // The inset is 22 on each side, so width 1024 leaves 980: five cards of 183 take 915 and the
  // other 65 is split over four gaps of 16.25, which gives the stride 199.25. At 1920, ten cards
  // of 173 leave 146 for nine gaps. With one column the stride is the card's own width, and at 150
  // the card keeps 162 though only 106 is free.
  const Case cases[] = {{300, 1, 206, 206}, {1024, 5, 183, 199.25}, {150, 1, 162, 162}, {1920, 10, 173, 189.222222}};
  for (const Case& c : cases) {
    ApplePhotoGridLayout layout;
    layout.prepare(c.width, 11);
    EXPECT_EQ(layout.columnCount(), c.columns) << c.width;
    EXPECT_DOUBLE_EQ(layout.cardWidth(), c.card) << c.width;
    EXPECT_NEAR(layout.horizontalStride(), c.stride, 1e-4) << c.width;
  }
  ApplePhotoGridLayout layout;
  layout.prepare(1024, 11);  // three rows of five
  // The first row starts at 10 and each row takes 236, a card of 220 and 16 below it; three rows
  // with 10 above and 10 below make 728.
  EXPECT_EQ(layout.contentHeight(), 236 * 3 + 20);
  // Item 6 is the second card of the second row: one stride across and one row down, so x is
  // 221.25 and y is 246.
  EXPECT_EQ(layout.frame(6), QRectF(22 + 199.25, 10 + 236, 183, 220));
  EXPECT_EQ(layout.frame(4).right(), 22 + 980);  // justified to the right inset
  EXPECT_EQ(layout.itemsIn(300, 400), std::make_pair(5, 10));
  // Card 0 covers x 22 to 205 and y 10 to 230, so (30, 20) hits it, while y 235 is past its foot
  // and short of the next row at 246.
  EXPECT_EQ(layout.itemAt({30, 20}), 0);
  EXPECT_EQ(layout.itemAt({30, 235}), -1);  // the gap between rows
  layout.prepare(1024, 0);
  // An empty grid has no height at all, not the 20 of margins the sum above would leave.
  EXPECT_EQ(layout.contentHeight(), 0);
  // The last prepared width is 1024: half a point more keeps the layout, a whole point asks for a
  // new one.
  EXPECT_FALSE(layout.shouldInvalidate(1024.5));
  EXPECT_TRUE(layout.shouldInvalidate(1025));
}

// Each test drives a shown grid of 1024 by 600 through applyData, the mouse or the scroll bar, and
// reads its callbacks back from the four recorders at the end of the class.
class GapGridViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    grid.resize(1024, 600);
    grid.show();
    grid.onToggleSelect = [this](const QString& p) { toggled << p; };
    grid.onImportSingle = [this](const ApplePhotoItem& i) { imported << i.fileName; };
    grid.onLoadMore = [this] { ++loadMores; };
    grid.onGroupPanelScrollChange = [this](bool c) { panel << c; };
  }
  // The revision tells the grid whether to look at the items, so a test raises it with a new list
  // and keeps it for a change of selection, motion or group.
  ApplePhotoGridView::Input input(std::vector<ApplePhotoItem> items, quint64 revision) {
    ApplePhotoGridView::Input in;
    in.items = std::move(items);
    in.itemRevision = revision;
    in.expandedGroupPanelHeight = 161;
    return in;
  }
  ApplePhotoGridView grid;
  QStringList toggled, imported;
  int loadMores = 0;
  QList<bool> panel;
};

// Appends of up to 500 insert and keep the scroll position; more reload but restore it; a
// list whose old items are no prefix reloads; a new group reloads and scrolls to the top.
TEST_F(GapGridViewTest, AppendsInsertAndKeepTheScrollPosition) {
  grid.applyData(input(photos(120), 1));
  EXPECT_EQ(grid.stats().reloads, 1);
  // At five a row, 120 photos make 24 rows, 5,684 points high, so 900 lies well inside the scroll
  // range and is not clamped.
  grid.verticalScrollBar()->setValue(900);
  auto items = photos(620);
  // 120 to 620 adds 500, the largest append that is still inserted; 620 to 1121 below adds 501 and
  // takes the reload path.
  grid.applyData(input({items.begin(), items.begin() + 620}, 2));  // +500
  EXPECT_EQ(grid.stats().inserts, 1);
  EXPECT_EQ(grid.stats().reloads, 1);
  EXPECT_EQ(grid.verticalScrollBar()->value(), 900);
  EXPECT_EQ(grid.currentItemIDs().size(), 620);
  grid.applyData(input(photos(1121), 3));  // +501
  EXPECT_EQ(grid.stats().reloads, 2);
  EXPECT_EQ(grid.verticalScrollBar()->value(), 900);
  const int prewarms = grid.stats().prewarms;
  // Only 79 more than before, few enough to insert, but the first 1121 paths differ, so an insert
  // would leave the old photos in place.
  grid.applyData(input(photos(1200, "q"), 4));  // grows, but other photos
  EXPECT_EQ(grid.stats().reloads, 3);
  EXPECT_EQ(grid.stats().prewarms, prewarms);  // no base URL, nothing to warm
  // Same revision: the items are not looked at again.
  grid.applyData(input(photos(3), 4));
  // The list of three is ignored because revision 4 has already been applied; a caller that
  // changes the items must raise the revision.
  EXPECT_EQ(grid.currentItemIDs().size(), 1200);
  auto grouped = input(photos(1200, "q"), 4);
  // Only the group changes here, under the same revision, so it has to be compared apart from the
  // items.
  grouped.groupID = QString("month:2024-01");
  grid.applyData(grouped);
  EXPECT_EQ(grid.verticalScrollBar()->value(), 0);
  grid.applyData(input({}, 5));
  EXPECT_TRUE(grid.currentItemIDs().isEmpty());
  EXPECT_EQ(grid.verticalScrollBar()->maximum(), 0);
}

// A click toggles the selection, except on the import button (which imports) or within 4
// points of it; with RAW files skipped a RAW card has no button and the click toggles.
TEST_F(GapGridViewTest, ClicksToggleExceptAtTheImportButton) {
  auto items = photos(2);
  items[1].fileName = "b.NEF";
  items[1].filePath = "/photos/b.NEF";
  auto in = input(items, 1);
  in.skipsRAW = true;
  grid.applyData(in);
  const QRectF frame = grid.itemFrame(0);
  const QRectF button = ApplePhotoGridCard::importButton(frame);
  // This point is 40 above the middle of the card, away from the button, so it is a plain toggle.
  QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, frame.center().toPoint() - QPoint(0, 40));
  QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, button.center().toPoint());
  // Three points left of the button is inside the margin of 4 and does nothing; six points is
  // outside it and toggles. Rounding to whole pixels shifts either by half a point at most, so
  // both stay on their side of the limit.
  QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, QPointF(button.left() - 3, button.center().y()).toPoint());
  QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, QPointF(button.left() - 6, button.center().y()).toPoint());
  // Four clicks leave two toggles, the first and the last, and one import, the second; the third
  // appears in neither list.
  EXPECT_EQ(toggled, (QStringList{"/photos/p0.jpg", "/photos/p0.jpg"}));
  EXPECT_EQ(imported, QStringList{"p0.jpg"});
  // importButton works from the frame alone, so it gives a rectangle for the RAW card too; the
  // grid decides that no button is there.
  const QRectF rawButton = ApplePhotoGridCard::importButton(grid.itemFrame(1));
  QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, rawButton.center().toPoint());
  EXPECT_EQ(toggled.last(), "/photos/b.NEF");
  EXPECT_EQ(imported.size(), 1);
  // Selection only restyles.
  const int reloads = grid.stats().reloads;
  const int restyles = grid.stats().restyles;
  in.selectedIDs = {"/photos/p0.jpg"};
  grid.applyData(in);
  EXPECT_EQ(grid.stats().reloads, reloads);
  EXPECT_EQ(grid.stats().restyles, restyles + 1);
}

// Scrolling down past 56 points folds the panel once; back within 8 points of the top it
// opens; near the end one page is asked for per item count.
TEST_F(GapGridViewTest, ScrollingFoldsThePanelAndAsksForPages) {
  auto in = input(photos(200), 1);
  in.canLoadMore = true;
  grid.applyData(in);
  // 30 is short of the threshold of 56. 80 crosses it and reports true; 120 is past it as well but
  // adds no second report.
  grid.verticalScrollBar()->setValue(30);
  EXPECT_TRUE(panel.isEmpty());
  grid.verticalScrollBar()->setValue(80);
  grid.verticalScrollBar()->setValue(120);
  EXPECT_EQ(panel, QList<bool>{true});
  // The test plays the owner's part here: it answers the fold by sending the panel's new height
  // before scrolling back.
  in.expandedGroupPanelHeight = 0;
  grid.applyData(in);
  // The distance between the two limits, 8 and 56, keeps small movements from folding and opening
  // the panel by turns.
  grid.verticalScrollBar()->setValue(4);
  EXPECT_EQ(panel, (QList<bool>{true, false}));
  EXPECT_EQ(loadMores, 0);
  grid.verticalScrollBar()->setValue(grid.verticalScrollBar()->maximum());
  // Still near the end, but with the same 200 items, so the request is not repeated. The 120 items
  // added below change the count, and the next visit to the end asks again.
  grid.verticalScrollBar()->setValue(grid.verticalScrollBar()->maximum() - 10);
  EXPECT_EQ(loadMores, 1);
  in.items = photos(320);
  in.itemRevision = 2;
  grid.applyData(in);
  grid.verticalScrollBar()->setValue(grid.verticalScrollBar()->maximum());
  EXPECT_EQ(loadMores, 2);
}

// The card under the pointer grows to 1.025 over 0.16 s; reduce motion sets it back to 1 at once.
TEST_F(GapGridViewTest, HoverScalesTheCardUnlessMotionIsReduced) {
  auto in = input(photos(3), 1);
  grid.applyData(in);
  QTest::mouseMove(grid.viewport(), grid.itemFrame(1).center().toPoint());
  // The comparison is exact, so the animation has to land on 1.025 itself, not just close to it.
  ASSERT_TRUE(runUntil([&] { return grid.hoverScale("/photos/p1.jpg") == 1.025; }));
  EXPECT_EQ(grid.hoverScale("/photos/p0.jpg"), 1.0);
  in.reduceMotion = true;
  grid.applyData(in);
  // Read straight after applyData with no events run in between, so the scale was set and not
  // animated. The pointer has not moved, so clearing the flag below brings 1.025 back without a
  // new hover.
  EXPECT_EQ(grid.hoverScale("/photos/p1.jpg"), 1.0);
  in.reduceMotion = false;
  grid.applyData(in);
  EXPECT_EQ(grid.hoverScale("/photos/p1.jpg"), 1.025);
}

// The painted import button says what it does: a tip under the pointer, and a name and a
// press for assistive technologies; a card without the button has neither.
TEST_F(GapGridViewTest, TheImportButtonSaysWhatItDoesToThePointerAndAssistiveTechnologies) {
  auto items = photos(2);
  items[1].fileName = "b.NEF";
  items[1].filePath = "/photos/b.NEF";
  auto in = input(items, 1);
  in.skipsRAW = true;
  grid.applyData(in);
  // Sends the event a resting pointer would cause, without the delay. An event starts out
  // accepted, so false means it was turned down.
  const auto tip = [&](const QPointF& at) {
    QHelpEvent help(QEvent::ToolTip, at.toPoint(), grid.viewport()->mapToGlobal(at.toPoint()));
    QApplication::sendEvent(grid.viewport(), &help);
    return help.isAccepted();
  };
  EXPECT_TRUE(tip(ApplePhotoGridCard::importButton(grid.itemFrame(0)).center()));
  EXPECT_EQ(QToolTip::text(), ApplePhotoGridView::kImportToolTip);
  EXPECT_FALSE(tip(grid.itemFrame(0).center()));
  EXPECT_FALSE(tip(ApplePhotoGridCard::importButton(grid.itemFrame(1)).center()));  // a skipped RAW file

  QAccessibleInterface* list = QAccessible::queryAccessibleInterface(&grid);
  ASSERT_TRUE(list);
  EXPECT_EQ(list->role(), QAccessible::List);
  // The tree is the list, a card for each photo, and a button where the card has one. It is walked
  // both ways: child and indexOfChild must agree, and the button must name its card as parent.
  ASSERT_EQ(list->childCount(), 2);
  QAccessibleInterface* card = list->child(0);
  ASSERT_TRUE(card);
  EXPECT_EQ(card->text(QAccessible::Name), "p0.jpg");
  EXPECT_EQ(list->indexOfChild(card), 0);
  EXPECT_EQ(list->child(1)->childCount(), 0);
  ASSERT_EQ(card->childCount(), 1);
  QAccessibleInterface* button = card->child(0);
  EXPECT_EQ(button->role(), QAccessible::Button);
  EXPECT_EQ(button->text(QAccessible::Name), "导入");
  EXPECT_EQ(button->text(QAccessible::Description), "只导入这一张");
  EXPECT_EQ(button->parent(), card);
  // The actions end in the same callbacks as the clicks: press on the button imports, toggle on
  // the card selects, and neither sets off the other.
  button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  card->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
  EXPECT_EQ(imported, QStringList{"p0.jpg"});
  EXPECT_EQ(toggled, QStringList{"/photos/p0.jpg"});

  // While no import may start the button is there but does nothing.
  in.canImportSingle = false;
  grid.applyData(in);
  // The interface obtained before applyData is asked again, so its state has to come from the
  // grid's present data and not from the moment it was made.
  EXPECT_TRUE(button->state().disabled);
  button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(imported.size(), 1);
}

TEST(GapBannersTest, ProgressBannerCountsAndRing) {
  // Percents are cut, not rounded: 2 of 3 is 66.67 and gives 66, so 100 cannot appear before the
  // work is done. A total of 0 gives 0 where a plain division would fail, and 5 of 3 is held at
  // 100.
  EXPECT_EQ(ApplePhotoImportProgressBanner::percent(1, 3), 33);
  EXPECT_EQ(ApplePhotoImportProgressBanner::percent(2, 3), 66);
  EXPECT_EQ(ApplePhotoImportProgressBanner::percent(0, 0), 0);
  EXPECT_EQ(ApplePhotoImportProgressBanner::percent(5, 3), 100);
  // The arguments are processed, total, succeeded and failed. Without a failure the line names
  // only what was written; a single failure switches it to both counts, 79 + 1 = 80.
  EXPECT_EQ(ApplePhotoImportProgressBanner::countsLine(40, 1200, 40, 0), "已处理 40/1,200 · 已写入 40 张");
  EXPECT_EQ(ApplePhotoImportProgressBanner::countsLine(80, 1200, 79, 1), "已处理 80/1,200 · 成功 79 · 失败 1");
}

// A reason of more than two lines stops at the second with "…"; the whole reason is the tooltip.
TEST(GapBannersTest, BlockBannerCutsItsReasonAtTwoLines) {
  ApplePhotoImportBlockBanner banner;
  const auto reason = ApplePhotoImportBlockReason::corruptedJournal(
      QStringLiteral("/home/me/.local/share/Orvane/apple-import/journal-2024-08-01T10:15:00.json 第 1832 行无法解析 ").repeated(4));
  banner.setReason(reason, true);
  banner.resize(760, 160);
  banner.show();
  // Where the text is cut depends on the label's width, so the window must be up before shownLines
  // is read.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&banner));
  const DSClampedLabel& message = *banner.messageLabel();
  EXPECT_EQ(message.text(), reason.message());
  const QStringList lines = message.shownLines();
  ASSERT_EQ(lines.size(), 2);
  EXPECT_TRUE(lines.back().endsWith(QChar(0x2026)));
  EXPECT_TRUE(message.isCut());
  // The label also needs the height for both lines, or the second could be clipped although the
  // text was cut in the right place.
  EXPECT_GE(message.geometry().height(), int(DSClampedLabel::height(2, message.font())));
  QHelpEvent help(QEvent::ToolTip, QPoint(4, 4), message.mapToGlobal(QPoint(4, 4)));
  // sendEvent takes a mutable object and the test holds the label as const, hence the cast.
  QApplication::sendEvent(const_cast<DSClampedLabel*>(&message), &help);
  EXPECT_EQ(QToolTip::text(), reason.message());
  // The tooltip is shared by the whole process, so it is taken down before other tests run.
  QToolTip::hideText();
}

TEST(GapBannersTest, ReportBannerOffersWhatTheRunCallsFor) {
  ApplePhotoImportReportBanner banner;
  ApplePhotoImportJournal clean;
  clean.status = ApplePhotoImportRunStatus::Completed;
  clean.succeededPaths = {"/a.jpg"};
  banner.setJournal(clean, true);
  EXPECT_EQ(ApplePhotoImportReportBanner::icon(clean.status), "checkmark.circle.fill");
  EXPECT_TRUE(banner.detailsText().isEmpty());
  // isHidden reports a widget's own hidden flag, so it works on a banner that was not shown;
  // isVisible would be false for every button here.
  for (QWidget* w : std::initializer_list<QWidget*>{banner.flushButton(), banner.rescanButton(), banner.retryButton(), banner.detailsButton()}) {
    EXPECT_TRUE(w->isHidden());
  }
  EXPECT_FALSE(banner.dismissButton()->isHidden());

  ApplePhotoImportJournal failed;
  failed.status = ApplePhotoImportRunStatus::CompletedWithFailures;
  using C = ApplePhotoImportFailureCategory;
  // FileMissing comes twice in this list and 1,000 times in the next loop, so it makes up 1,002 of
  // the 1,006 failures.
  for (C c : {C::Cancelled, C::FileMissing, C::FileUnreadable, C::UnsupportedFormat, C::PhotoKitError, C::FileMissing}) {
    failed.failures.push_back(failure(QString("f%1.jpg").arg(failed.failures.size()), c));
  }
  for (int i = 0; i < 1000; ++i) failed.failures.push_back(failure(QString("m%1.jpg").arg(i), C::FileMissing));
  banner.setJournal(failed, false);
  // The text names three of the five categories present and leaves out Cancelled and
  // PhotoKitError, while the retry button counts all 1,006.
  EXPECT_EQ(banner.detailsText(), "文件缺失或硬盘离线 1002 张 · 文件不可读或无权限 1 张 · 格式不支持或文件损坏 1 张");
  EXPECT_EQ(banner.retryButton()->text(), "仅重试失败项 (1,006)");
  // Passing false to setJournal disables the retry but leaves the details open to read.
  EXPECT_FALSE(banner.retryButton()->isEnabled());
  EXPECT_TRUE(banner.detailsButton()->isEnabled());

  ApplePhotoImportJournal unwritable;
  unwritable.status = ApplePhotoImportRunStatus::Failed;
  unwritable.journalWriteError = "无法写入本地导入进度账本";
  banner.setJournal(unwritable, true);
  EXPECT_EQ(banner.detailsText(), "无法写入本地导入进度账本");
  // There are no failures to list, yet the details stay on offer because the journal error is
  // itself something to show; the retry has nothing to work on and is hidden.
  EXPECT_FALSE(banner.detailsButton()->isHidden());
  EXPECT_TRUE(banner.retryButton()->isHidden());
  // Comparing addresses shows that tint returns a reference to the shared danger colour itself,
  // not to an equal one.
  EXPECT_EQ(&ApplePhotoImportReportBanner::tint(unwritable.status), &DS::Color::danger);

  ApplePhotoImportJournal uncertain;
  uncertain.status = ApplePhotoImportRunStatus::BlockedNeedsReconciliation;
  // The 2 in the text is the number of these paths. They may or may not have reached the library,
  // so the banner advises a rescan first and shows its button.
  uncertain.inFlightBatchPaths = {"/a", "/b"};
  banner.setJournal(uncertain, true);
  EXPECT_EQ(banner.detailsText(), "中断时有 2 张正写入系统相册，建议先重扫核对避免重复");
  EXPECT_FALSE(banner.rescanButton()->isHidden());

  // A long journal error (a file path, say) is cut to one line: it never widens the page.
  ApplePhotoImportJournal pathy;
  pathy.status = ApplePhotoImportRunStatus::Failed;
  // Runs of 40 and 200 letters offer no space to break at, so a label asking for its full width
  // would push the banner's minimum past 900.
  pathy.journalWriteError = "无法写入 " + QString(40, 'd').prepend("/home/me/.local/share/orvane/") + "/journal.json：" + QString(200, 'x');
  banner.setJournal(pathy, true);
  banner.resize(900, banner.sizeHint().height());
  EXPECT_LT(banner.minimumSizeHint().width(), 900);
  EXPECT_EQ(banner.detailsText(), *pathy.journalWriteError);  // the text and its tooltip stay whole
}

// A group of one photo shows it in the wide slot and the photo symbol in the two small ones,
// not two blank squares.
TEST(GapGroupCardTest, EmptyCoverSlotsShowThePhotoSymbol) {
  ApplePhotoGroup group;
  group.id = "folder:/photos";
  group.title = "photos";
  group.count = 1;
  group.items = photos(1);
  group.covers = group.items;
  ApplePhotoGroupCard card(group, 1, [](const QString& path) { return QUrl::fromLocalFile(path); });
  const QImage image = card.grab().toImage();
  const QRectF card_ = card.cardRect();
  // The colours in the middle of a slot, where the symbol would be.
  const auto inks = [&](QRectF slot) {
    QSet<QRgb> seen;
    const QPoint c = slot.center().toPoint();
    for (int y = c.y() - 5; y <= c.y() + 5; ++y) {
      for (int x = c.x() - 5; x <= c.x() + 5; ++x) seen.insert(image.pixel(x, y));
    }
    return seen.size();
  };
  // These rectangles repeat the card's own geometry and must change with it: the wide slot starts
  // 9 inside the card, and the small one 50 further right, past its 48 and a gap of 2.
  const QRectF wide(card_.left() + 9, card_.top() + 9, 48, 82);
  const QRectF small(card_.left() + 9 + 50, card_.top() + 9, 32, 40);
  EXPECT_EQ(inks(wide), 1) << "the cover's slot shows its fill while its thumbnail loads";
  EXPECT_GT(inks(small), 3) << "an empty slot draws the symbol";
}

// The chips count the whole journal; a chip filters the list; the list paints only the rows on screen.
TEST(GapSheetsTest, ReportSheetFiltersByCategory) {
  ApplePhotoImportJournal journal;
  journal.label = "选中照片";
  journal.status = ApplePhotoImportRunStatus::CompletedWithFailures;
  for (int i = 0; i < 3000; ++i) journal.failures.push_back(failure(QString("m%1.jpg").arg(i), ApplePhotoImportFailureCategory::FileMissing));
  journal.failures.push_back(failure("bad.jpg", ApplePhotoImportFailureCategory::UnsupportedFormat));
  // The total comes first, 3000 + 1, then one chip for each category that occurs; the indexes 0
  // and 2 used below rely on this order.
  EXPECT_EQ(ApplePhotoImportReportSheet::chipTitles(journal),
            (QStringList{"全部失败 (3001)", "文件缺失或硬盘离线 (3000)", "格式不支持或文件损坏 (1)"}));
  ApplePhotoImportReportSheet sheet(journal, true);
  sheet.show();
  ASSERT_EQ(sheet.chips().size(), 3);
  EXPECT_TRUE(sheet.chips()[0]->isActive());
  EXPECT_EQ(sheet.failureList()->failures().size(), 3001u);
  // Painting happens in the event loop, so the test waits for the first row. Fewer than 40 painted
  // out of 3,001 shows that the work follows the viewport and not the journal.
  ASSERT_TRUE(runUntil([&] { return sheet.failureList()->rowsPainted() > 0; }));
  EXPECT_LT(sheet.failureList()->rowsPainted(), 40);
  sheet.chips()[2]->click();
  drainEvents();
  ASSERT_TRUE(sheet.selectedCategory());
  ASSERT_EQ(sheet.failureList()->failures().size(), 1u);
  EXPECT_EQ(sheet.failureList()->failures()[0].fileName, "bad.jpg");
  EXPECT_TRUE(sheet.chips()[2]->isActive());
  QStringList revealed;
  QObject::connect(&sheet, &ApplePhotoImportReportSheet::revealPath, [&](const QString& p) { revealed << p; });
  drainEvents();
  // Row numbers refer to the filtered list: row 0 is now bad.jpg, although it is the last of 3,001
  // in the journal.
  QTest::mouseClick(sheet.failureList()->viewport(), Qt::LeftButton, {}, sheet.failureList()->revealRect(0).center());
  EXPECT_EQ(revealed, QStringList{"/photos/bad.jpg"});

  // The retry closes the sheet first.
  QStringList order;
  // Both signals write to one list, so the check covers their order and not just that each was
  // sent.
  QObject::connect(&sheet, &QDialog::finished, [&] { order << "closed"; });
  QObject::connect(&sheet, &ApplePhotoImportReportSheet::retryFailed, [&] { order << "retry"; });
  ASSERT_TRUE(sheet.retryButton());
  sheet.retryButton()->click();
  EXPECT_EQ(order, (QStringList{"closed", "retry"}));

  ApplePhotoImportJournal clean;
  ApplePhotoImportReportSheet none(clean, false);
  // Without failures the sheet has neither list nor retry button and both accessors return null,
  // so a caller must check before using them.
  EXPECT_EQ(none.failureList(), nullptr);
  EXPECT_EQ(none.retryButton(), nullptr);
  EXPECT_EQ(ApplePhotoImportReportSheet::indexExplanation(clean).contains("等待重试"), true);
}

// A long message wraps inside its row, which grows to hold it; the rows after it move down
// and still answer their own clicks.
TEST(GapSheetsTest, AFailureMessageWrapsAndItsRowGrows) {
  ApplePhotoImportJournal journal;
  journal.status = ApplePhotoImportRunStatus::CompletedWithFailures;
  journal.failures = {failure("short.jpg", ApplePhotoImportFailureCategory::FileMissing),
                      failure("long.jpg", ApplePhotoImportFailureCategory::UnsupportedFormat),
                      failure("after.jpg", ApplePhotoImportFailureCategory::FileMissing)};
  journal.failures[0].message = "文件不存在";
  // The message ends in 222 characters without a space, so wrapping at spaces alone would not keep
  // it inside the row.
  journal.failures[1].message = QString("系统相册拒绝了这个文件：格式不受支持或文件已损坏，请用其他程序打开确认后再试。").repeated(4) +
                                "/Volumes/Archive/" + QString("very_long_folder_name_without_spaces_").repeated(6);
  journal.failures[2].message = "文件不存在";
  ApplePhotoImportReportSheet sheet(journal, true);
  sheet.show();
  drainEvents();  // laid out
  ApplePhotoFailureList* list = sheet.failureList();
  ASSERT_NE(list, nullptr);
  const QFontMetricsF line(DS::Font::system(10.5));
  EXPECT_EQ(list->rowRect(0).height(), ApplePhotoFailureList::kRowHeight);
  // The base height already holds a message of one line, so one of three lines or more needs over
  // two line heights on top of it.
  EXPECT_GT(list->rowRect(1).height(), ApplePhotoFailureList::kRowHeight + 2 * line.height());
  EXPECT_GE(list->messageRect(1).height(), 3 * line.height());
  // Every line stays inside the row, left of the pill.
  EXPECT_TRUE(QRectF(list->rowRect(1)).contains(list->messageRect(1)));
  EXPECT_LT(list->messageRect(1).right(), list->revealRect(1).left());
  // QRect::bottom() is top + height - 1, so the added 1 gives the true lower edge before the
  // spacing.
  EXPECT_EQ(list->rowRect(2).top(), list->rowRect(1).bottom() + 1 + ApplePhotoFailureList::kRowSpacing);

  QStringList revealed;
  QObject::connect(&sheet, &ApplePhotoImportReportSheet::revealPath, [&](const QString& p) { revealed << p; });
  // The grown row may push the last one out of view, so the list is scrolled first; revealRect is
  // read after that because the click is in viewport coordinates.
  list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->revealRect(2).center());
  EXPECT_EQ(revealed, QStringList{"/photos/after.jpg"});
}

TEST(GapSheetsTest, PreflightSheetTextsAndItsButtons) {
  ApplePhotoImportPreflight preflight;
  preflight.label = "全部缺口";
  preflight.eligibleCount = 1200;
  preflight.skippedRawCount = 1200;
  preflight.unknownSizeCount = 1500;
  EXPECT_EQ(ApplePhotoImportPreflightSheet::eligibleTitle(true), "实际待导（已跳过 RAW）");
  // The counts are not all written alike: this line and the start button group thousands, 1,200,
  // while the size line gives 1500 plain.
  EXPECT_EQ(ApplePhotoImportPreflightSheet::eligibleSubline(preflight), "已过滤 1,200 张 RAW");
  EXPECT_EQ(ApplePhotoImportPreflightSheet::sizeSubline(preflight), "另有 1500 张大小未知");
  EXPECT_EQ(ApplePhotoImportPreflightSheet::startTitle(preflight), "开始导入 1,200 张");
  // With nothing skipped there is no number to give, so the line falls back to a general text.
  preflight.skippedRawCount = 0;
  EXPECT_EQ(ApplePhotoImportPreflightSheet::eligibleSubline(preflight), "符合当前开关设置");

  ApplePhotoImportPreflightSheet sheet(preflight, true);
  int confirmed = 0, cancelled = 0;
  QObject::connect(&sheet, &ApplePhotoImportPreflightSheet::confirmed, [&] { ++confirmed; });
  QObject::connect(&sheet, &ApplePhotoImportPreflightSheet::cancelled, [&] { ++cancelled; });
  sheet.show();
  // Escape must end in exactly one cancelled signal and no confirmed one.
  QTest::keyClick(&sheet, Qt::Key_Escape);
  EXPECT_EQ(cancelled, 1);
  EXPECT_EQ(confirmed, 0);
  // Advisories are found by object name, a prefix and the name of a symbol. No file is missing
  // here, so there is none; the two missing files below still share a single advisory.
  EXPECT_EQ(sheet.findChildren<QWidget*>("advisory:externaldrive.badge.exclamationmark").size(), 0);
  preflight.eligibleCount = 0;
  preflight.missingFileCount = 2;
  ApplePhotoImportPreflightSheet empty(preflight, false);
  EXPECT_FALSE(empty.startButton()->isEnabled());
  EXPECT_EQ(empty.findChildren<QWidget*>("advisory:externaldrive.badge.exclamationmark").size(), 1);
}

TEST(GapToolbarTest, SelectionTextNamesWhatAnImportTakes) {
  // The first number is what is selected, the second what can be imported. The second part of the
  // text appears only when they differ: 3 and 2 gives both, 3 and 3 only the first.
  EXPECT_EQ(ApplePhotoGridToolbar::selectionText(3, 3), "3 张已选");
  EXPECT_EQ(ApplePhotoGridToolbar::selectionText(3, 2), "3 张已选 · 可导入 2 张");
  EXPECT_EQ(ApplePhotoGridToolbar::selectionText(1200, 1200), "1200 张已选");
  ApplePhotoGridToolbar bar;
  // The default state offers nothing to select, so the button keeps its title but is disabled.
  bar.setState({});
  EXPECT_EQ(bar.selectAllButton()->text(), "全选当前");
  EXPECT_FALSE(bar.selectAllButton()->isEnabled());
}

}  // namespace
