/*
 * Runs the duplicates page on real widgets over a store fed by a scripted service, and checks that
 * cards, table, buttons, dialogs and toast follow the store. A test scripts a reply, loads, lets
 * the event loop settle and then reads the widgets. Moves to the trash pass through a confirmation
 * that is armed with a filter revision, so a filter change drops it, and an open confirmation
 * makes an incoming hand-off ask first. The mode switch, the state card and the summary card are
 * also checked on their own, without a service.
 */
#include "duplicates/DuplicatesStateCard.h"
#include "duplicates/DuplicatesSubModeButton.h"
#include "duplicates/DuplicatesSubModeRow.h"
#include "duplicates/DuplicatesSummaryCard.h"
#include "duplicates/DuplicatesToast.h"
#include "duplicates/NativeDuplicatesStore.h"
#include "duplicates/NativeDuplicatesTable.h"
#include "duplicates/NativeDuplicatesView.h"

#include "core/CrossModuleHandoffCoordinator.h"
#include "core/Paths.h"
#include "design/DSBottomSlide.h"
#include "design/DSPillButton.h"
#include "design/NativePageHeader.h"

#include "EventLoop.h"
#include "Settle.h"
#include "FakeService.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

QByteArray bytes(const QJsonObject& object) { return QJsonDocument(object).toJson(QJsonDocument::Compact); }

// The number goes into both paths: group 0 keeps `/a/0.jpg` and offers `/b/0.jpg`. `plan` numbers
// its paths the same way, so a plan fits the groups shown.
QJsonObject group(int n) {
  return {{"keep", QJsonObject{{"file_path", QStringLiteral("/a/%1.jpg").arg(n)}, {"file_size", 2048}}},
          {"to_delete", QJsonArray{QJsonObject{{"file_path", QStringLiteral("/b/%1.jpg").arg(n)}, {"file_size", 2048}}}}};
}

QJsonObject page(int count, qint64 total) {
  QJsonArray groups;
  for (int i = 0; i < count; ++i) groups.append(group(i));
  return {{"exact_duplicates", groups}, {"total_exact_groups", total}, {"reclaimable_mb", 0.5}};
}

// The file count and the size are passed in and not derived from the listed paths, one per group.
// `plan(3, 5, 12.34)` lists three paths but reports five files, which shows which figure a message
// uses.
QJsonObject plan(qint64 groups, qint64 files, double mb) {
  QJsonArray planned;
  for (qint64 i = 0; i < groups; ++i) {
    planned.append(QJsonObject{{"keep_path", QStringLiteral("/a/%1.jpg").arg(i)},
                               {"delete_paths", QJsonArray{QStringLiteral("/b/%1.jpg").arg(i)}}});
  }
  return {{"groups", planned}, {"clean_group_count", groups}, {"protected_group_count", 0},
          {"total_delete_files", files}, {"cleanup_mb", mb}};
}

// The button is found by its exact title. The function returns right after the click, since that
// may put the box away together with the buttons still to be visited. A missing title fails the
// test but does not stop it.
void press(QMessageBox* box, const QString& title) {
  for (QAbstractButton* button : box->buttons()) {
    if (button->text() == title) {
      button->click();
      return;
    }
  }
  FAIL() << "no button " << title.toStdString();
}

class NativeDuplicatesViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder is removed before each test so that a page saved earlier cannot appear in place
    // of the scripted one.
    QDir(Paths::coldCacheDir()).removeRecursively();
    service.on("GET", "api/cache/revision-state", {200, R"({"db_revision": 3})"});
    view.resize(1300, 900);
    view.show();
  }
  void showGroups(int count, qint64 total) {
    service.on("GET", "api/duplicates/strict", {200, bytes(page(count, total))});
    // The forced load asks the service even if a page has just arrived, so a test can call this
    // several times to swap what is on screen.
    await(store.load(true));
    settle();
  }
  static void settle() { ASSERT_TRUE(runUntilIdle()); }

  FakeService service;
  NativeDuplicatesStore store{service.baseUrl()};
  // Declared before the view, whose callback raises it through `this`; the store likewise has to
  // outlive the view that refers to it.
  int refreshed = 0;
  NativeDuplicatesView view{store, false, [this] { ++refreshed; }};
};

TEST_F(NativeDuplicatesViewTest, TheContentFollowsTheStore) {
  // The three states are walked through in one view: error, empty, then groups. This also checks
  // that a card from one state gives way to the next.
  service.on("GET", "api/duplicates/strict", {500, "{}"});
  await(store.load(true));
  settle();
  EXPECT_EQ(view.stateCard()->kind(), DuplicatesStateCard::Kind::error);
  EXPECT_EQ(view.stateCard()->message(), "读取重复照片失败：服务器响应无效（HTTP 500）。");

  showGroups(0, 0);
  EXPECT_EQ(view.stateCard()->kind(), DuplicatesStateCard::Kind::empty);
  EXPECT_TRUE(view.cleanupButton()->isHidden());

  showGroups(12, 12);
  EXPECT_TRUE(view.stateCard()->isHidden());
  EXPECT_FALSE(view.summary()->isHidden());
  ASSERT_TRUE(view.table());
  EXPECT_EQ(view.table()->rowCount(), 12);
  EXPECT_FALSE(view.cleanupButton()->isHidden());
  EXPECT_TRUE(view.header()->badgeRect().isValid());

  // A reload with groups on screen keeps them.
  service.on("GET", "api/duplicates/strict", {200, bytes(page(12, 12)), 300ms});
  // The reply takes 300 ms and the load is not awaited, so the checks below see the page in the
  // middle of the reload.
  auto reloading = store.load(true);
  settle();
  EXPECT_TRUE(view.stateCard()->isHidden());
  EXPECT_FALSE(view.table()->isHidden());
  await(std::move(reloading));
}

TEST_F(NativeDuplicatesViewTest, TheOneClickCleanupAsksFirstNamingItsScope) {
  showGroups(3, 3);
  // The message takes its 5 copies from the reported total and rounds 12.34 to 12.3 MB, while the
  // paths to move are the three listed in the plan.
  service.on("GET", "api/duplicates/cleanup-plan", {200, bytes(plan(3, 5, 12.34))});
  await(view.cleanupAll());
  ASSERT_TRUE(view.trashDialog());
  ASSERT_TRUE(view.pendingTrash());
  EXPECT_EQ(view.pendingTrash()->message,
            "仅本机 · 将把 3 组中的 5 个重复副本（共 12.3 MB）移入回收站，保留母本及受保护的备份。");
  EXPECT_EQ(view.pendingTrash()->paths, (QStringList{"/b/0.jpg", "/b/1.jpg", "/b/2.jpg"}));

  // A second request while the dialog is up is dropped.
  view.confirmTrash({"/b/9.jpg"}, NativeDuplicatesView::copiesMessage(1), store.filterRevision());
  // The second request carried one path. Three are still pending, so the first confirmation was
  // neither replaced nor added to.
  EXPECT_EQ(view.pendingTrash()->paths.size(), 3);

  service.on("POST", "api/duplicates/trash", {200, R"({"trashed_count": 3, "batch_id": "t1"})"});
  press(view.trashDialog(), "移入回收站");
  // Both conditions are needed: the cleaning flag is also down before the move begins, so on its
  // own it could be met too early.
  ASSERT_TRUE(runUntil([&] { return !store.isCleaning() && service.count("POST", "api/duplicates/trash") == 1; }));
  EXPECT_FALSE(view.pendingTrash());
  EXPECT_EQ(refreshed, 1);
  const QJsonObject sent = QJsonDocument::fromJson(service.requests("POST", "api/duplicates/trash")[0].body).object();
  EXPECT_EQ(sent.value("file_paths").toArray().size(), 3);
  settle();
  EXPECT_EQ(store.toastMessage(), "已移入回收站 3 个重复副本");
  EXPECT_FALSE(view.toast()->isHidden());

  // The other scope names itself; an empty plan asks nothing.
  view.updateStoragePolicy({DuplicateStoragePolicy::Scope::all, true});
  // The policy change emptied the list, so the groups are loaded again before the next cleanup is
  // asked for.
  showGroups(3, 3);
  await(view.cleanupAll());
  ASSERT_TRUE(view.pendingTrash());
  EXPECT_TRUE(view.pendingTrash()->message.startsWith("本机与外接硬盘 · 将把 3 组"));
  press(view.trashDialog(), "取消");
  EXPECT_FALSE(view.pendingTrash());
  service.on("GET", "api/duplicates/cleanup-plan", {200, bytes(plan(0, 0, 0))});
  await(view.cleanupAll());
  EXPECT_FALSE(view.trashDialog());
  // Nothing to clean is said; the earlier move can still be restored from it.
  settle();
  EXPECT_EQ(store.toastMessage(), "没有可一键清理的重复副本。");
  EXPECT_TRUE(store.lastTrashBatchID().has_value());
  EXPECT_FALSE(view.toast()->undoButton()->isHidden());
}

// The toast's symbol: how many of its pixels lean green (a check) and how many red (a warning).
std::pair<int, int> greenAndRed(NativeDuplicatesView& view) {
  // Looked at once it has come in: on its way it is drawn faded.
  EXPECT_TRUE(runUntil([&] { return std::abs(view.toastSlide()->presence() - 1) < 1e-3; }));
  DuplicatesToast& toast = *view.toast();
  // The grabbed image is in device pixels, while the toast's height and the sampled square are in
  // logical units, hence the factor. The square spans x from 16 to 32 and 8 units either side of
  // the middle, which is 256 pixels at a ratio of 1.
  const QImage look = toast.grab().toImage();
  const qreal dpr = look.devicePixelRatio();
  int green = 0, red = 0;
  for (int y = int((toast.height() / 2 - 8) * dpr); y < int((toast.height() / 2 + 8) * dpr); ++y) {
    for (int x = int(16 * dpr); x < int(32 * dpr); ++x) {
      const QColor c = look.pixelColor(x, y);
      // Each comparison adds 0 or 1. White, grey and black have equal channels and count for
      // neither colour, and the margin of 40 keeps out pixels with only a slight tint.
      green += c.green() - c.red() > 40;
      red += c.red() - c.green() > 40;
    }
  }
  return {green, red};
}

// A message longer than the page wraps inside it, with the undo beside it; a wider page takes
// it back onto one line.
TEST_F(NativeDuplicatesViewTest, ALongToastWrapsWithinThePage) {
  showGroups(3, 3);
  service.on("POST", "api/duplicates/trash", {200, R"({"trashed_count": 1, "batch_id": "t1"})"});
  // A finished move leaves a batch that can be undone, so the undo button is there to take up room
  // beside the long text.
  await(store.trashPaths({"/b/0.jpg"}, store.filterRevision()));
  settle();
  view.resize(640, 900);
  const QString longText = QStringLiteral("移入回收站失败：") +
                           QStringLiteral("/media/photographer/Archive-2024/DCIM/100MSDCF/DSC01234.ARW 正被另一个程序使用 ").repeated(3);
  store.showToast(longText);
  settle();
  ASSERT_TRUE(runUntil([&] { return std::abs(view.toastSlide()->presence() - 1) < 1e-3; }));
  DuplicatesToast& toast = *view.toast();
  EXPECT_EQ(toast.message(), longText);
  EXPECT_FALSE(toast.undoButton()->isHidden());
  EXPECT_GE(toast.x(), 0);
  // `QRect::right()` is the last column inside the rectangle, so on a page 640 wide the largest
  // value allowed is 639.
  EXPECT_LE(toast.geometry().right(), view.width() - 1);
  const QLabel* text = toast.findChild<QLabel*>();
  ASSERT_TRUE(text);
  const int lineHeight = text->fontMetrics().lineSpacing();
  // The height is asked for at the width the label really has, so the result shows whether the
  // text wraps in the present layout.
  EXPECT_GE(text->heightForWidth(text->width()), 2 * lineHeight) << "the message takes several lines";
  EXPECT_LE(text->geometry().right(), toast.undoButton()->x()) << "the text keeps off the undo button";

  store.showToast(QStringLiteral("已移入回收站 1 个重复副本"));
  settle();
  ASSERT_TRUE(runUntil([&] { return std::abs(view.toastSlide()->presence() - 1) < 1e-3; }));
  EXPECT_LT(text->heightForWidth(text->width()), 2 * lineHeight) << "a short message on one line";
  // The tolerance of one pixel allows for the rounding of centres when one width is odd and the
  // other even.
  EXPECT_NEAR(toast.geometry().center().x(), view.rect().center().x(), 1);
}

TEST_F(NativeDuplicatesViewTest, AFailedMoveIsToldUnderAWarningAndStillOffersTheLastUndo) {
  showGroups(3, 3);
  service.on("POST", "api/duplicates/trash", {200, R"({"trashed_count": 1, "batch_id": "t1"})"});
  await(store.trashPaths({"/b/0.jpg"}, store.filterRevision()));
  settle();
  ASSERT_EQ(store.lastTrashBatchID(), "t1");
  EXPECT_FALSE(view.toast()->undoButton()->isHidden());
  // This also shows that the sampled square does hit the symbol; without it, finding no green
  // further down would prove little.
  EXPECT_GT(greenAndRed(view).first, 10) << "a move done: a green check";

  service.on("POST", "api/duplicates/trash", {500, "{}"});
  await(store.trashPaths({"/b/1.jpg"}, store.filterRevision()));
  settle();
  EXPECT_TRUE(store.toastMessage()->startsWith("移入回收站失败：")) << store.toastMessage()->toStdString();
  EXPECT_FALSE(view.toast()->undoButton()->isHidden()) << "the batch moved before can still come back";
  const auto [green, red] = greenAndRed(view);
  EXPECT_EQ(green, 0);
  EXPECT_GT(red, 10);
}

TEST_F(NativeDuplicatesViewTest, AFilterChangeDropsWhatWasArmedBeforeIt) {
  showGroups(3, 3);
  service.on("GET", "api/duplicates/cleanup-plan", {200, bytes(plan(3, 3, 1)), 300ms});
  auto planning = view.cleanupAll();
  // The filter is switched only once the plan is being prepared, so the change falls between the
  // request and its reply.
  ASSERT_TRUE(runUntil([&] { return store.isPreparingPlan(); }));
  view.togglePhotographyOnly();
  await(std::move(planning));
  EXPECT_FALSE(view.trashDialog());

  showGroups(3, 3);
  // The revision is noted before the switch. It is used again after the switch, where it is out of
  // date and must open no dialog.
  const qint64 armed = store.filterRevision();
  view.confirmTrash({"/b/0.jpg"}, NativeDuplicatesView::copiesMessage(1), armed);
  ASSERT_TRUE(view.trashDialog());
  // The photographs-only switch closes the confirmation before it changes the filter.
  view.togglePhotographyOnly();
  EXPECT_FALSE(view.trashDialog());
  EXPECT_FALSE(view.pendingTrash());
  view.confirmTrash({"/b/0.jpg"}, NativeDuplicatesView::copiesMessage(1), armed);
  EXPECT_FALSE(view.trashDialog());

  // The policy already in force changes nothing.
  const qint64 revision = store.filterRevision();
  view.updateStoragePolicy(store.storagePolicy());
  EXPECT_EQ(store.filterRevision(), revision);
}

TEST_F(NativeDuplicatesViewTest, AHandOffWaitsForTheUserWhileAConfirmationIsUp) {
  showGroups(3, 3);
  view.confirmTrash({"/b/0.jpg"}, NativeDuplicatesView::copiesMessage(1), store.filterRevision());
  ASSERT_TRUE(view.trashDialog());
  auto& coordinator = CrossModuleHandoffCoordinator::shared();
  coordinator.dispatch(HandoffSource::gallerySelection, HandoffTarget::duplicates, QString(), {"/a/0.jpg", "/a/1.jpg"});
  // The question is up as soon as `dispatch` returns; no turn of the event loop is needed in
  // between.
  ASSERT_TRUE(view.handoffDialog());
  EXPECT_EQ(view.pendingIncomingHandoff()->inputCount, 2);
  EXPECT_TRUE(view.handoffDialog()->informativeText().contains("照片库选中的 2 项相关重复组"));
  press(view.handoffDialog(), "继续当前操作");
  // Declining gives the handed set up: its token is gone and the service was not asked to resolve
  // it.
  EXPECT_FALSE(coordinator.token(HandoffTarget::duplicates));
  EXPECT_EQ(service.count("POST", "api/handoff/resolve"), 0);
  press(view.trashDialog(), "取消");

  // With the page free, a hand-off is taken over at once.
  service.on("POST", "api/handoff/resolve",
             {200, bytes({{"accepted_count", 1}, {"excluded_summary", ""}, {"exact_duplicates", QJsonArray{group(0)}}})});
  coordinator.dispatch(HandoffSource::cullKeptSet, HandoffTarget::duplicates, QString(), {"/a/0.jpg"});
  // Resolving takes a request to the service, so the active token appears only after the event
  // loop has run.
  ASSERT_TRUE(runUntil([&] { return store.activeHandoffToken().has_value(); }));
  settle();
  EXPECT_FALSE(view.handoffDialog());
  EXPECT_EQ(view.refreshButton()->text(), "查看全部重复");
  // The handed group does have a copy to move, but the one-click cleanup is not offered while only
  // a handed set is shown.
  EXPECT_TRUE(view.cleanupButton()->isHidden());
  view.refreshAll();
  EXPECT_FALSE(coordinator.token(HandoffTarget::duplicates));
  await(store.load(true));
}

// When nothing can be freed (every other copy lies in a backup, whatever kind), the one-click
// cleanup shows but cannot be pressed, and its tooltip says why.
TEST_F(NativeDuplicatesViewTest, TheOneClickCleanupIsDisabledWithItsReasonWhenNothingCanBeFreed) {
  const QJsonObject keep{{"file_path", "/a/0.jpg"}, {"file_size", 2048}};
  const QJsonObject copy{{"file_path", "/media/x/Backup/0.jpg"}, {"file_size", 2048}};
  const struct {
    const char* list;
    const char* reason;
  } cases[] = {
      {"kept_backups", "没有可一键清理的重复副本：其余副本都在你保留的备份中，需要时可在卡片上单独移入回收站"},
      {"protected_backups", "没有可一键清理的重复副本：其余副本都是受保护的外接硬盘备份"},
  };
  for (const auto& c : cases) {
    // The only other copy sits under the key named by the case and `to_delete` is empty, so the
    // two cases differ just in the kind of backup.
    const QJsonObject only{{"keep", keep}, {"to_delete", QJsonArray{}}, {c.list, QJsonArray{copy}}};
    service.on("GET", "api/duplicates/strict",
               {200, bytes({{"exact_duplicates", QJsonArray{only}}, {"total_exact_groups", 1}, {"reclaimable_mb", 0.0}})});
    await(store.load(true));
    settle();
    EXPECT_FALSE(view.cleanupButton()->isHidden()) << c.list;
    EXPECT_FALSE(view.cleanupButton()->isEnabled()) << c.list;
    EXPECT_EQ(view.cleanupButton()->toolTip(), c.reason);
    // `click()` does nothing on a disabled button, so no plan is requested.
    view.cleanupButton()->click();
    settle();
    EXPECT_EQ(service.count("GET", "api/duplicates/cleanup-plan"), 0) << c.list;
  }
  // A copy to move enables it again, without the reason.
  showGroups(2, 2);
  EXPECT_TRUE(view.cleanupButton()->isEnabled());
  EXPECT_TRUE(view.cleanupButton()->toolTip().isEmpty()) << view.cleanupButton()->toolTip().toStdString();
}

// Escape or the window's close put the hand-off question away and leave the handed set where
// it is; the question names the set's source.
TEST_F(NativeDuplicatesViewTest, EscapeOnlyPutsTheHandOffQuestionAway) {
  showGroups(3, 3);
  // The open confirmation is what makes the hand-off ask; with the page free it would be taken
  // over at once.
  view.confirmTrash({"/b/0.jpg"}, NativeDuplicatesView::copiesMessage(1), store.filterRevision());
  ASSERT_TRUE(view.trashDialog());
  auto& coordinator = CrossModuleHandoffCoordinator::shared();
  coordinator.dispatch(HandoffSource::burstKeptSet, HandoffTarget::duplicates, QStringLiteral("储存卡入库连拍"),
                       {"/a/0.jpg", "/a/1.jpg", "/a/2.jpg"});
  ASSERT_TRUE(view.handoffDialog());
  EXPECT_TRUE(view.handoffDialog()->informativeText().contains("确认后将定位来自连拍保留的 3 项相关重复组。"))
      << view.handoffDialog()->informativeText().toStdString();
  QTest::keyClick(view.handoffDialog(), Qt::Key_Escape);
  // The dialog may go away only after the key event has been handled, so its end is waited for.
  ASSERT_TRUE(runUntil([&] { return !view.handoffDialog(); }));
  EXPECT_FALSE(view.pendingIncomingHandoff());
  EXPECT_TRUE(coordinator.token(HandoffTarget::duplicates).has_value());
  // Escape left the set in place, unlike the button that declines it. The coordinator is shared by
  // the whole process, so the set is removed here before another test can meet it.
  coordinator.clear(HandoffTarget::duplicates);
  press(view.trashDialog(), "取消");
}

// The mode switch's segments and the hint are buttons of their own, acting on release.
TEST(DuplicatesSubModeRow, TheSegmentsAndTheHintAreButtons) {
  using Mode = DuplicatesSubModeRow::Mode;
  DuplicatesSubModeRow row;
  row.resize(900, 44);
  row.show();
  row.setCounts(12, 3);
  QSignalSpy picked(&row, &DuplicatesSubModeRow::modePicked);
  QSignalSpy hinted(&row, &DuplicatesSubModeRow::hintClicked);
  // The buttons are looked at through the accessibility interface, the way assistive software sees
  // them, so role and name are checked along with the widgets themselves.
  QAccessibleInterface* exact = QAccessible::queryAccessibleInterface(row.segment(Mode::exactGroups));
  QAccessibleInterface* merge = QAccessible::queryAccessibleInterface(row.segment(Mode::folderMerge));
  QAccessibleInterface* hint = QAccessible::queryAccessibleInterface(row.hint());
  for (QAccessibleInterface* button : {exact, merge, hint}) {
    ASSERT_TRUE(button);
    EXPECT_EQ(button->role(), QAccessible::Button);
  }
  EXPECT_EQ(exact->text(QAccessible::Name), "精确重复组 12");
  EXPECT_EQ(merge->text(QAccessible::Name), "相似文件夹合并 3");
  EXPECT_EQ(hint->text(QAccessible::Name), "发现 3 对高度相似文件夹，点击整夹智能合并");

  // Press and release are sent apart to show which of the two picks the mode; a plain click could
  // not tell.
  QTest::mousePress(row.segment(Mode::folderMerge), Qt::LeftButton);
  EXPECT_EQ(picked.count(), 0) << "a press alone picks nothing";
  QTest::mouseRelease(row.segment(Mode::folderMerge), Qt::LeftButton);
  ASSERT_EQ(picked.count(), 1);
  EXPECT_EQ(picked.at(0).at(0).value<Mode>(), Mode::folderMerge);
  // The press action may deliver its click later from the event loop, so the signal is waited for
  // and not read at once.
  hint->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_TRUE(runUntil([&] { return hinted.count() == 1; }));

  // The switch springs: the new segment comes to the front over a few frames.
  row.setMode(Mode::folderMerge);
  // Read straight after the change, before the event loop has run, so the animation cannot have
  // finished.
  EXPECT_LT(row.segment(Mode::folderMerge)->currentAmount(), 1);
  ASSERT_TRUE(runUntil([&] { return row.segment(Mode::folderMerge)->currentAmount() == 1 && row.hint()->isHidden(); }))
      << row.segment(Mode::folderMerge)->currentAmount() << " " << row.hint()->isHidden();
  // With `false` the switch skips the animation, and the amount is 1 without any waiting.
  row.setMode(Mode::exactGroups, false);
  EXPECT_EQ(row.segment(Mode::exactGroups)->currentAmount(), 1);
}

// The error card wraps its message and grows with it; the state cards scroll when the page is low.
TEST_F(NativeDuplicatesViewTest, TheStateCardsWrapAndScroll) {
  DuplicatesStateCard card;
  card.present(DuplicatesStateCard::Kind::error, QStringLiteral("读取失败"));
  // The height of a one-line message at a width of 700 serves as the base. The same width is used
  // for the long text, so any growth comes from wrapping.
  const int one = card.heightForWidth(700);
  card.present(DuplicatesStateCard::Kind::error, QString(QStringLiteral("服务器响应无效，请稍后再试。")).repeated(12));
  EXPECT_GT(card.heightForWidth(700), one + 20);

  // A page 300 high is too low for the error card, which gives the scroll bar a range above 0.
  view.resize(1300, 300);
  service.on("GET", "api/duplicates/strict", {500, "{}"});
  await(store.load(true));
  settle();
  ASSERT_FALSE(view.stateScroll()->isHidden());
  EXPECT_EQ(view.stateScroll()->widget(), view.stateCard());
  EXPECT_GT(view.stateScroll()->verticalScrollBar()->maximum(), 0)
      << view.stateScroll()->height() << " " << view.stateCard()->height() << " " << view.height();
}

TEST(DuplicatesSummaryCard, ReclaimableText) {
  // The unit is chosen from the value before rounding: 1023.96 is below 1024, so it stays in MB
  // although one decimal rounds it to 1024.0. Exactly 1024 is divided by 1024 and shown as 1.00 GB
  // with two decimals.
  EXPECT_EQ(DuplicatesSummaryCard::reclaimableText(1023.96), "1024.0 MB");
  EXPECT_EQ(DuplicatesSummaryCard::reclaimableText(1024), "1.00 GB");
  EXPECT_EQ(DuplicatesSummaryCard::reclaimableText(0), "0.0 MB");
  DuplicatesSummaryCard card;
  // Only the last argument differs between the two calls: 0 hides the protected formats and 2
  // shows them.
  card.setTotals(3, 1, 0);
  EXPECT_FALSE(card.showsProtectedFormats());
  card.setTotals(3, 1, 2);
  EXPECT_TRUE(card.showsProtectedFormats());
}

}  // namespace
