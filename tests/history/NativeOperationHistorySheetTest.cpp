#include "history/HistoryBanner.h"
#include "history/HistoryFilterChips.h"
#include "history/HistoryPlainButton.h"
#include "history/NativeOperationHistorySheet.h"
#include "history/NativeOperationHistoryStore.h"
#include "history/OperationDetailPane.h"
#include "history/PaintedRowList.h"

#include "design/DS.h"
#include "design/DSPillButton.h"

#include "EventLoop.h"
#include "FakeService.h"

#include <QAccessible>
#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QWheelEvent>

#include <functional>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

QJsonObject summary(const QString& id, const QString& kind, bool canUndo) {
  return {{"op_id", id},         {"kind", kind},       {"title", "移到回收站"}, {"summary", "3 个项目移入回收站"},
          {"created_at", "2024-05-01T10:00:00"}, {"finished_at", ""}, {"status", "done"}, {"total", 3},
          {"succeeded", 3},      {"failed", 0},        {"skipped", 0},        {"undone", 0},
          {"conflict_count", 0}, {"undo_capability", "full"}, {"can_undo", canUndo}, {"limitation", "说明"}, {"error", ""}};
}

TEST(OperationHistorySheet, ListsSelectsAndConfirmsAnUndoBeforeSendingIt) {
  FakeService fake;
  fake.on("GET", "api/history/operations",
          {200,
           QJsonDocument(QJsonObject{{"operations", QJsonArray{summary("t1", "trash", true), summary("g1", "gps_edit", false)}},
                                     {"total", 2}})
               .toJson(),
           150ms});
  fake.on("GET", "api/history/operations/t1", {200, R"({"op_id":"t1","kind":"trash","entries":[]})"});
  fake.on("GET", "api/history/operations/g1",
          {200, R"({"op_id":"g1","kind":"gps_edit","entries":[{"file_path":"/x/a.jpg","status":"success","write_mode":"embedded","error":""}]})"});
  fake.on("POST", "api/history/operations/t1/undo", {200, R"({"restored":2,"conflicts":[{"path":"/v/IMG_0001.JPG","reason":"modified"}]})"});
  bool dismissed = false;
  NativeOperationHistorySheet sheet(fake.baseUrl(), [&] { dismissed = true; });
  sheet.show();
  EXPECT_EQ(sheet.listState(), "loading");
  ASSERT_TRUE(runUntil([&] { return sheet.listState() == "list" && !sheet.store().isLoading(); }));
  EXPECT_EQ(sheet.detailPane()->bodyState(), "empty") << "an empty detail says so";
  EXPECT_TRUE(sheet.detailPane()->undoButton()->isVisibleTo(&sheet));
  EXPECT_EQ(sheet.detailPane()->undoButton()->text(), "放回原位");

  PaintedRowList* list = sheet.operationList();
  list->clickRow(1, {20, 20});
  ASSERT_TRUE(runUntil([&] { return sheet.store().detail() && sheet.store().detail()->opId == "g1"; }));
  EXPECT_EQ(sheet.detailPane()->bodyState(), "entries");
  EXPECT_FALSE(sheet.detailPane()->undoButton()->isVisibleTo(&sheet)) << "no undo for a read-only record";
  // The row of an operation that cannot be undone has no undo capsule.
  const QSizeF row = list->rowRect(1).size();
  list->clickRow(1, NativeOperationHistorySheet::undoRect(row).center());
  EXPECT_FALSE(sheet.confirmation());

  list->clickRow(0, NativeOperationHistorySheet::undoRect(row).center());
  ASSERT_TRUE(sheet.confirmation());
  EXPECT_EQ(sheet.confirmation()->informativeText(), "将尝试把该批次中仍位于系统回收站的文件放回原始路径。");
  EXPECT_EQ(fake.count("POST", "api/history/operations/t1/undo"), 0) << "nothing is sent before the confirmation";
  for (QAbstractButton* b : sheet.confirmation()->buttons()) {
    if (b->text() == "执行撤销") b->click();
  }
  ASSERT_TRUE(runUntil([&] { return fake.count("POST", "api/history/operations/t1/undo") == 1 && !sheet.store().undoingOpID(); }));
  ASSERT_TRUE(sheet.noticeBanner()->isVisibleTo(&sheet));
  EXPECT_EQ(sheet.noticeBanner()->icon(), "exclamationmark.shield.fill");
  ASSERT_EQ(sheet.noticeBanner()->lines().size(), 1u);
  EXPECT_EQ(sheet.noticeBanner()->lines()[0].text, "• 冲突保护：IMG_0001.JPG — modified");
  sheet.noticeBanner()->dismiss();
  EXPECT_FALSE(sheet.store().undoNotice());
  EXPECT_TRUE(sheet.store().lastConflicts().empty());

  // A chip starts one load; the chosen chip again none.
  const int loads = fake.count("GET", "api/history/operations");
  sheet.store().setFilter(OperationKindFilter::trash);
  sheet.store().setFilter(OperationKindFilter::trash);
  runUntil([&] { return !sheet.store().isLoading(); });
  EXPECT_EQ(fake.count("GET", "api/history/operations"), loads + 1);

  sheet.doneButton()->click();
  EXPECT_TRUE(dismissed);
}

// The sheet's left pane is narrower than the row of chips: the row scrolls sideways, so
// every chip can be reached whole, by the wheel and by choosing it.
TEST(OperationHistorySheet, FilterChipsWiderThanThePaneScrollSidewaysIntoView) {
  FakeService fake;
  fake.on("GET", "api/history/operations", {200, R"({"operations":[],"total":0})"});
  NativeOperationHistorySheet sheet(fake.baseUrl(), [] {});
  sheet.show();
  ASSERT_TRUE(runUntil([&] { return sheet.listState() == "empty"; }));
  HistoryFilterChips* chips = sheet.filterChips();
  QWidget* view = chips->parentWidget();
  auto* area = qobject_cast<QScrollArea*>(view->parentWidget());
  ASSERT_TRUE(area);
  // The sheet gives the row all the room its left pane may take.
  EXPECT_GE(area->width(), std::min(chips->width(), 440));
  // A pane narrower than the row, as with wider fonts.
  area->setFixedWidth(chips->width() / 2);
  QApplication::processEvents();
  ASSERT_LT(view->width(), chips->width());
  const auto wholeInView = [&](OperationKindFilter f) {
    const QRect r = chips->chipRect(f).toAlignedRect().translated(chips->pos());
    return view->rect().contains(r);
  };
  EXPECT_TRUE(wholeInView(OperationKindFilter::all));
  EXPECT_FALSE(wholeInView(OperationKindFilter::legacyTimeEdit));

  for (int i = 0; i < 10; ++i) {
    QWheelEvent wheel(QPointF(20, 20), chips->mapToGlobal(QPointF(20, 20)), {}, QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(chips, &wheel);
  }
  EXPECT_TRUE(wholeInView(OperationKindFilter::legacyTimeEdit)) << "an upright wheel scrolls the row to its end";
  EXPECT_FALSE(wholeInView(OperationKindFilter::all));

  chips->click(OperationKindFilter::all);
  EXPECT_TRUE(wholeInView(OperationKindFilter::all)) << "a chosen chip comes into view";
  EXPECT_EQ(sheet.store().filter(), OperationKindFilter::all);
}


// Each file's reveal button shows only for a file that is there, with its tooltip; whether it
// is there is looked up once for the detail, not by each paint.
TEST(OperationHistorySheet, DetailRevealsFilesThatExistWithATooltip) {
  QTemporaryDir dir;
  const QString present = dir.filePath("a.jpg");
  QFile file(present);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  const QString missing = dir.filePath("gone.jpg");
  FakeService fake;
  fake.on("GET", "api/history/operations",
          {200, QJsonDocument(QJsonObject{{"operations", QJsonArray{summary("g1", "gps_edit", false)}}, {"total", 1}}).toJson()});
  const QJsonArray entries{QJsonObject{{"file_path", present}, {"status", "success"}, {"write_mode", "embedded"}, {"error", ""}},
                           QJsonObject{{"file_path", missing}, {"status", "success"}, {"write_mode", "embedded"}, {"error", ""}}};
  fake.on("GET", "api/history/operations/g1",
          {200, QJsonDocument(QJsonObject{{"op_id", "g1"}, {"kind", "gps_edit"}, {"entries", entries}}).toJson()});
  QStringList revealed;
  NativeOperationHistorySheet sheet(fake.baseUrl(), [] {}, [&](const QString& path) { revealed.push_back(path); });
  sheet.resize(NativeOperationHistorySheet::kSize);
  sheet.show();
  ASSERT_TRUE(runUntil([&] { return sheet.listState() == "list"; }));
  sheet.operationList()->clickRow(0, {20, 20});
  OperationDetailPane* pane = sheet.detailPane();
  ASSERT_TRUE(runUntil([&] { return pane->bodyState() == "entries" && pane->canReveal(0); }));
  EXPECT_FALSE(pane->canReveal(1));

  PaintedRowList* list = pane->entryList();
  const auto revealPoint = [&](int row) { return pane->revealRect(QRectF(QPointF(0, 0), list->rowRect(row).size())).center(); };
  EXPECT_EQ(list->toolTipAt(list->rowRect(0).topLeft() + revealPoint(0)), "在文件管理器中显示");
  EXPECT_EQ(list->toolTipAt(list->rowRect(1).topLeft() + revealPoint(1)), "");
  EXPECT_EQ(list->toolTipAt(list->rowRect(0).topLeft() + QPointF(40, 20)), "") << "only over the button";
  list->clickRow(1, revealPoint(1));
  list->clickRow(0, revealPoint(0));
  EXPECT_EQ(revealed, QStringList{present});

  // Painting after the file went keeps the answer read with the detail.
  ASSERT_TRUE(QFile::remove(present));
  list->viewport()->repaint();
  EXPECT_TRUE(pane->canReveal(0));
}

// The list is the keyboard's: the arrows move the selection, Tab reaches the row's "撤销" and
// Space presses it; the rows are list items for assistive technology, each named by its title,
// described by its status and time, with its undo as a button. A long summary takes two lines.
TEST(OperationHistorySheet, TheKeyboardAndAssistiveTechnologyReachEveryRowAndItsUndo) {
  FakeService fake;
  QJsonObject wordy = summary("g1", "gps_edit", false);
  wordy["summary"] = QString("为 12 张照片写入 GPS 坐标，来自同一天的轨迹与相邻照片的位置推断 ").repeated(5);
  wordy["status"] = "undone";
  fake.on("GET", "api/history/operations",
          {200, QJsonDocument(QJsonObject{{"operations", QJsonArray{summary("t1", "trash", true), wordy}}, {"total", 2}})
                    .toJson()});
  fake.on("GET", "api/history/operations/t1", {200, R"({"op_id":"t1","kind":"trash","entries":[]})"});
  fake.on("GET", "api/history/operations/g1", {200, R"({"op_id":"g1","kind":"gps_edit","entries":[]})"});
  fake.on("POST", "api/history/operations/t1/undo", {200, R"({"restored":3})", 300ms});
  NativeOperationHistorySheet sheet(fake.baseUrl(), [] {});
  sheet.resize(NativeOperationHistorySheet::kSize);
  sheet.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
  ASSERT_TRUE(runUntil([&] { return sheet.listState() == "list" && sheet.store().selectedOpID() == "t1"; }));
  PaintedRowList* list = sheet.operationList();
  EXPECT_EQ(list->focusPolicy(), Qt::StrongFocus);
  EXPECT_EQ(list->currentRow(), 0);

  // Two lines at most, the second cut; the row grows by one line for it.
  const qreal width = list->rowRect(1).width();
  const QStringList lines = NativeOperationHistorySheet::summaryLines(sheet.store().operations()[1], width);
  ASSERT_EQ(lines.size(), 2);
  EXPECT_TRUE(lines.back().endsWith(QChar(0x2026)));
  EXPECT_GT(list->rowRect(1).height(), list->rowRect(0).height());

  // The header's title and subtitle are in the sheet's accessible tree, not only painted.
  QStringList spoken;
  std::function<void(QAccessibleInterface*)> walk = [&](QAccessibleInterface* node) {
    if (!node) return;
    spoken << node->text(QAccessible::Name);
    for (int i = 0; i < node->childCount(); ++i) walk(node->child(i));
  };
  walk(QAccessible::queryAccessibleInterface(&sheet));
  EXPECT_TRUE(spoken.contains("操作记录与安全撤销")) << spoken.join("|").toStdString();
  EXPECT_TRUE(spoken.contains("统一追溯 EXIF 时间修改、GPS 补全、回收站移入与文件夹合并记录"));

  QAccessibleInterface* table = QAccessible::queryAccessibleInterface(list);
  ASSERT_TRUE(table);
  EXPECT_EQ(table->role(), QAccessible::List);
  ASSERT_EQ(table->childCount(), 2);
  QAccessibleInterface* first = table->child(0);
  EXPECT_EQ(first->role(), QAccessible::ListItem);
  EXPECT_EQ(first->text(QAccessible::Name), "移到回收站");
  EXPECT_EQ(first->text(QAccessible::Description), "完成 · 2024-05-01 10:00:00");
  EXPECT_TRUE(first->state().selected);
  EXPECT_EQ(table->child(1)->text(QAccessible::Description).left(3), "已撤销");
  EXPECT_EQ(table->child(1)->childCount(), 0) << "no undo for a record that cannot be undone";
  ASSERT_EQ(first->childCount(), 1);
  EXPECT_EQ(first->child(0)->role(), QAccessible::Button);
  EXPECT_EQ(first->child(0)->text(QAccessible::Name), "撤销");

  list->setFocus(Qt::TabFocusReason);
  QTest::keyClick(list, Qt::Key_Down);
  ASSERT_TRUE(runUntil([&] { return sheet.store().selectedOpID() == "g1"; }));
  EXPECT_EQ(list->currentRow(), 1);
  QTest::keyClick(list, Qt::Key_Up);
  ASSERT_TRUE(runUntil([&] { return sheet.store().selectedOpID() == "t1"; }));

  // Tab stops on the row's undo, Space asks for the confirmation; Tab again leaves the list.
  QTest::keyClick(list, Qt::Key_Tab);
  EXPECT_TRUE(list->hasFocus());
  EXPECT_EQ(list->focusedButton(), 0);
  QTest::keyClick(list, Qt::Key_Space);
  ASSERT_TRUE(sheet.confirmation());
  EXPECT_EQ(sheet.confirmUndoOp()->opId, "t1");
  for (QAbstractButton* b : sheet.confirmation()->buttons()) {
    if (b->text() == "执行撤销") b->click();
  }
  // While the undo runs, the row's spinner turns and every undo waits.
  ASSERT_TRUE(runUntil([&] { return sheet.store().undoingOpID().has_value(); }));
  EXPECT_TRUE(sheet.undoSpinnerTurns());
  EXPECT_FALSE(list->buttons(0)[0].enabled);
  EXPECT_TRUE(table->child(0)->child(0)->state().disabled);
  ASSERT_TRUE(runUntil([&] { return !sheet.store().undoingOpID(); }));
  EXPECT_FALSE(sheet.undoSpinnerTurns());

  // Escape closes the confirmation and gives the keyboard back to the row's undo, its ring drawn.
  sheet.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&sheet));
  list->clearFocus();
  list->setFocus(Qt::TabFocusReason);
  QTest::keyClick(sheet.windowHandle(), Qt::Key_Tab);
  ASSERT_EQ(list->focusedButton(), 0);
  QTest::keyClick(sheet.windowHandle(), Qt::Key_Space);
  QMessageBox* box = sheet.confirmation();
  ASSERT_TRUE(box);
  ASSERT_TRUE(QTest::qWaitForWindowActive(box));
  EXPECT_FALSE(list->hasFocus());
  QTest::keyClick(box->windowHandle(), Qt::Key_Escape);
  ASSERT_TRUE(runUntil([&] { return !box->isVisible(); }));
  sheet.activateWindow();  // as the window manager does once the box is gone
  ASSERT_TRUE(QTest::qWaitForWindowActive(&sheet));
  EXPECT_TRUE(list->hasFocus());
  EXPECT_FALSE(sheet.confirmUndoOp().has_value());
  EXPECT_EQ(list->focusedButton(), 0);
  EXPECT_TRUE(list->showsRing());

  // The undo as assistive technology presses it.
  QAccessibleActionInterface* press = table->child(0)->child(0)->actionInterface();
  ASSERT_TRUE(press);
  press->doAction(QAccessibleActionInterface::pressAction());
  ASSERT_TRUE(sheet.confirmUndoOp().has_value());
  sheet.confirmation()->reject();
  EXPECT_FALSE(sheet.confirmUndoOp().has_value());

  // The chips and the banner's close are buttons the keyboard reaches.
  QAbstractButton* trash = sheet.filterChips()->chip(OperationKindFilter::trash);
  ASSERT_TRUE(trash);
  EXPECT_TRUE(trash->focusPolicy() & Qt::TabFocus);
  EXPECT_TRUE(sheet.filterChips()->chip(OperationKindFilter::all)->isChecked());
  QTest::keyClick(trash, Qt::Key_Space);
  EXPECT_EQ(sheet.store().filter(), OperationKindFilter::trash);
  EXPECT_TRUE(trash->isChecked());
  EXPECT_FALSE(sheet.filterChips()->chip(OperationKindFilter::all)->isChecked());
  ASSERT_TRUE(sheet.noticeBanner()->isVisibleTo(&sheet));
  HistoryPlainButton* close = sheet.noticeBanner()->closeButton();
  EXPECT_EQ(close->accessibleName(), "关闭");
  EXPECT_TRUE(close->focusPolicy() & Qt::TabFocus);
  QTest::keyClick(close, Qt::Key_Space);
  EXPECT_FALSE(sheet.store().undoNotice());
}

// A banner's text takes two lines, then ends in "…"; the banner grows for the second line.
TEST(OperationHistorySheet, BannerTextsTakeTwoLines) {
  HistoryBanner banner([] {});
  banner.resize(600, 40);
  banner.present("exclamationmark.triangle.fill", DS::Color::danger, "撤销失败：文件已被外部修改");
  const int oneLine = banner.heightForWidth(600);
  EXPECT_EQ(banner.shownText().size(), 1);
  banner.present("exclamationmark.triangle.fill", DS::Color::danger,
                 QString("撤销失败：/Volumes/Archive/2024/DCIM/100MSDCF/DSC01234.ARW 已被外部软件修改 ").repeated(6));
  const QStringList shown = banner.shownText();
  ASSERT_EQ(shown.size(), 2);
  EXPECT_TRUE(shown.back().endsWith(QChar(0x2026)));
  EXPECT_GT(banner.heightForWidth(600), oneLine);
}

}  // namespace
