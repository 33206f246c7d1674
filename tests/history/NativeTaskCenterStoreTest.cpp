/*
 * Tests the task center from the merging of job lists up to the button and popover that show them.
 * A fake service supplies the overview, and a manual clock decides when the next poll is due.
 * Tests change the overview's answer, cause a refresh by a poll, a stop or a direct call, and then
 * read the store and the widgets that follow it. Polling goes on while a job runs or the popover
 * is open, so several tests check the moment it ends.
 */
#include "history/NativeTaskCenterButton.h"
#include "history/NativeTaskCenterPopover.h"
#include "history/NativeTaskCenterRow.h"
#include "history/NativeTaskCenterStore.h"
#include "history/HistoryPlainButton.h"

#include "design/DSClampedLabel.h"
#include "design/DSPillButton.h"

#include "core/Json.h"
#include "core/NotificationHub.h"

#include "EventLoop.h"
#include "FakeService.h"
#include "ManualClock.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

QJsonObject task(const QString& id, const QString& kind, const QString& status, const QString& updatedAt,
                 bool canCancel = false, const QString& opId = {}, int progress = 0, int total = 0) {
  return {{"task_id", id},       {"kind", kind},          {"title", id},          {"status", status},
          {"detail", ""},        {"progress", progress},  {"total", total},       {"can_cancel", canCancel},
          {"can_retry", false},  {"honest_limitation", ""}, {"updated_at", updatedAt}, {"op_id", opId}};
}

QByteArray overview(const QJsonArray& tasks) {
  return QJsonDocument(QJsonObject{{"tasks", tasks}, {"db_revision", 7}}).toJson();
}

// Goes through the real decoder, so these items obey the same field rules as a reply. The result
// is dereferenced unchecked, which needs task() to supply each field the decoder requires.
BackendTaskOverviewItem item(const QString& id, const QString& kind, const QString& status, const QString& updatedAt) {
  return *json::decode<BackendTaskOverviewItem>(QJsonDocument(task(id, kind, status, updatedAt)).toJson());
}

TEST(TaskCenterMerge, RunningFirstThenNewestWithTheProgramsOwnJobsLast) {
  // An own job has no update time here and must still land after the service's items, whatever
  // their age.
  UnifiedTaskItem own;
  own.id = "portfolio_export:live";
  own.kind = BackgroundTaskKind::portfolioExport;
  own.status = "completed";
  const auto merged = NativeTaskCenterStore::merged(
      {own}, {item("old", "scan", "completed", "2026-01-01T10:00:00.000Z"), item("new", "folder_merge", "failed", "2026-01-02T10:00:00.000Z"),
              item("run", "scan", "running", "2025-01-01T00:00:00.000Z"), item("odd", "ingest", "Running", "2026-01-03T00:00:00.000Z")});
  // "run" leads although its date is the oldest, because it is running. The others follow by date:
  // 3 January, 2 January, 1 January.
  QStringList order;
  for (const auto& t : merged) order << t.id;
  EXPECT_EQ(order, (QStringList{"run", "odd", "new", "old", "portfolio_export:live"}));
  EXPECT_FALSE(merged[1].isRunning()) << "only the exact word runs";
  // "Running" with a capital is no known running state, so the pill falls back to the finished
  // text.
  EXPECT_EQ(merged[1].pillText(), "已完成");
  // An edit undone since in the operation history says so, not "已完成".
  EXPECT_EQ(NativeTaskCenterStore::merged({}, {item("t", "time_edit", "undone", "")})[0].pillText(), "已撤销");
}

TEST(TaskCenterMerge, UnknownKindsAreShownButNeverStoppedOrRestarted) {
  auto odd = item("i", "ingest", "running", "");
  // Both flags are set on the incoming item, so the false values below can come only from the
  // unknown kind.
  odd.canCancel = odd.canRetry = true;
  odd.total = 40;
  odd.progress = 12;
  const auto merged = NativeTaskCenterStore::merged({}, {odd});
  EXPECT_EQ(merged[0].kind, BackgroundTaskKind::scan);
  EXPECT_FALSE(merged[0].canCancel);
  EXPECT_FALSE(merged[0].canRetry);
  // The progress still shows for an unknown kind: 12 of 40 is a fraction of 0.3.
  EXPECT_EQ(merged[0].pillText(), "12/40");
  EXPECT_DOUBLE_EQ(*merged[0].fraction, 0.3);
}

class TaskCenterStoreTest : public ::testing::Test {
 protected:
  ManualClock clock;
  FakeService fake;
  // Declared last, since it is built from the clock; it is also destroyed before the clock and the
  // fake.
  NativeTaskCenterStore store{clock};
};

TEST_F(TaskCenterStoreTest, PollsWhileAJobRunsAndStopsByTheKindsRoute) {
  NotificationHub::shared().post(Notifications::TaskActivityHint);
  drainEvents();
  EXPECT_TRUE(store.tasks().empty()) << "nothing happens before configure";
  EXPECT_FALSE(store.isPolling());

  fake.on("GET", "api/tasks/overview", {200, overview({task("scan-1", "scan", "running", "2026-01-01T00:00:00.000Z", true)})});
  store.configure(fake.baseUrl(), nullptr);
  ASSERT_TRUE(runUntil([&] { return store.runningCount() == 1; }));
  EXPECT_TRUE(store.isPolling());
  // Counted just before the clock moves, because the number of refreshes so far is not fixed. One
  // interval must add exactly one request.
  const int before = fake.count("GET", "api/tasks/overview");
  clock.advance(NativeTaskCenterStore::kPollInterval);
  ASSERT_TRUE(runUntil([&] { return fake.count("GET", "api/tasks/overview") == before + 1; }));

  NativeTaskCenterButton button(store, {}, {});
  EXPECT_EQ(button.labelText(), "任务 · 1");
  EXPECT_EQ(button.glyph(), "spinner");
  EXPECT_EQ(button.accessibleName(), "任务 · 1") << "assistive technology reads the label";

  // Programmed before the stop, because cancelTask refreshes before it finishes and the checks
  // below read that fresh state.
  fake.on("GET", "api/tasks/overview", {200, overview({task("scan-1", "scan", "failed", "2026-01-01T00:00:01.000Z")})});
  await(store.cancelTask(store.tasks()[0]));
  // A scan is stopped by a fixed route without an id, unlike the capture-time job further down.
  EXPECT_EQ(fake.count("POST", "api/scan/stop"), 1);
  EXPECT_EQ(store.runningCount(), 0);
  EXPECT_FALSE(store.isPolling()) << "nothing runs and the popover is closed";
  EXPECT_EQ(button.labelText(), "任务");
  EXPECT_EQ(button.glyph(), "failure");
  EXPECT_EQ(button.accessibleName(), "任务");

  // A reply that does not decode keeps the service's last items.
  QJsonObject broken = task("x", "scan", "running", "");
  // One missing field is enough to make the whole reply undecodable.
  broken.remove("honest_limitation");
  fake.on("GET", "api/tasks/overview", {200, overview({broken})});
  await(store.refreshOnce());
  ASSERT_EQ(store.tasks().size(), 1u);
  EXPECT_EQ(store.tasks()[0].id, "scan-1");

  // A capture-time job without an id sends no stop; with one it goes by its id.
  UnifiedTaskItem timeEdit;
  timeEdit.kind = BackgroundTaskKind::timeEdit;
  timeEdit.canCancel = true;
  await(store.cancelTask(timeEdit));
  timeEdit.opId = "time_edit-3";
  await(store.cancelTask(timeEdit));
  EXPECT_EQ(fake.requests("POST", "api/photos/time/stop/time_edit-3").size(), 1u);
  // Besides the overview requests there are just two, the scan's stop and the stop with an id.
  // This proves that the job without an id sent nothing to some other route.
  EXPECT_EQ(fake.requests().size(), fake.requests("GET", "api/tasks/overview").size() + 2);
}

TEST_F(TaskCenterStoreTest, ThePopoverPollsWhileOpenAndListsTheJobs) {
  fake.on("GET", "api/tasks/overview", {200, overview({})});
  store.configure(fake.baseUrl(), nullptr);
  // The refresh started by configure has to be over first, so that the polling seen below comes
  // from opening the popover.
  ASSERT_TRUE(runUntil([&] { return fake.count("GET", "api/tasks/overview") >= 1 && !store.isRefreshing(); }));
  NativeTaskCenterButton button(store, {}, {});
  store.setPopoverOpen(true);
  ASSERT_TRUE(runUntil([&] { return button.popover() != nullptr && store.isPolling(); })) << "the refresh comes first";
  EXPECT_TRUE(store.isPopoverPresented());
  EXPECT_TRUE(button.popover()->showsEmpty());

  fake.on("GET", "api/tasks/overview",
          {200, overview({task("m", "folder_merge", "completed", "2026-01-01T00:00:00.000Z", false, "merge-1"),
                          task("t", "time_edit", "running", "2026-01-01T00:00:00.000Z", true, "time_edit-1", 3, 9)})});
  clock.advance(NativeTaskCenterStore::kPollInterval);
  ASSERT_TRUE(runUntil([&] { return store.tasks().size() == 2; }));
  NativeTaskCenterPopover* popover = button.popover();
  EXPECT_FALSE(popover->showsEmpty());
  // From one row to three the height grows by 228, or 114 a row. At that pace five rows would need
  // 598, so 420 shows the cap.
  EXPECT_EQ(NativeTaskCenterPopover::listHeight(1), 142);
  EXPECT_EQ(NativeTaskCenterPopover::listHeight(3), 370);
  EXPECT_EQ(NativeTaskCenterPopover::listHeight(5), 420);
  const auto titles = [&](int row) {
    QStringList out;
    for (DSPillButton* b : popover->rows()[size_t(row)]->shownButtons()) out << b->text();
    return out;
  };
  ASSERT_EQ(popover->rows().size(), 2u);
  // The running time edit moves ahead of the finished merge although the reply lists it second.
  // The jump button follows the kind, and the stop button appears for the job that can be
  // cancelled.
  EXPECT_EQ(titles(0), (QStringList{"前往照片库", "历史明细", "停止"}));
  EXPECT_EQ(titles(1), (QStringList{"前往重复照片", "历史明细"}));

  store.setPopoverOpen(false);
  drainEvents();
  EXPECT_TRUE(store.isPolling()) << "a job still runs";
  fake.on("GET", "api/tasks/overview", {200, overview({})});
  await(store.refreshOnce());
  EXPECT_FALSE(store.isPolling());
}

// Refreshes overlap (the hint, the poll, the popover): a slow answer to an older request must
// not replace the newer one that came first.
TEST_F(TaskCenterStoreTest, AnOlderOverviewAnsweringLastIsDropped) {
  fake.on("GET", "api/tasks/overview",
          {200, overview({task("scan-1", "scan", "running", "2026-01-01T00:00:00.000Z", true)}), 400ms});
  store.configure(fake.baseUrl(), nullptr);  // its refresh waits for the slow answer
  // The first request must have reached the fake before the route changes, or it would receive the
  // fast answer instead of the slow one.
  ASSERT_TRUE(runUntil([&] { return fake.count("GET", "api/tasks/overview") == 1; }));
  fake.on("GET", "api/tasks/overview", {200, overview({task("scan-1", "scan", "cancelled", "2026-01-01T00:00:01.000Z")})});
  await(store.refreshOnce());
  ASSERT_EQ(store.tasks().size(), 1u);
  EXPECT_EQ(store.tasks()[0].status, "cancelled");
  // Without this wait the last checks could pass simply because the stale answer had not arrived
  // yet.
  ASSERT_TRUE(runUntil([&] { return store.refreshesUnderWay() == 0; }));  // the slow answer has come
  EXPECT_EQ(store.tasks()[0].status, "cancelled") << "the stale running answer was dropped";
  EXPECT_EQ(store.runningCount(), 0);
}

// Every action of the list is a real button the keyboard reaches in order, the header's first;
// Space on one runs it. Long details and notes take two lines, then end in "…".
TEST_F(TaskCenterStoreTest, TheKeyboardWalksTheButtonsAndLongTextsTakeTwoLines) {
  const QString longDetail = QString("正在核对 /Volumes/Archive/2024/DCIM/100MSDCF 中的照片与索引记录 ").repeated(4);
  // Has no operation id, so its row offers no 历史明细, while the row of the time edit does.
  QJsonObject verify = task("v", "drive_verify", "running", "2026-01-01T00:00:02.000Z", true, "", 4, 10);
  verify["detail"] = longDetail;
  verify["honest_limitation"] = QString("核对只读取文件，不会改动任何照片。").repeated(6);
  fake.on("GET", "api/tasks/overview",
          {200, overview({verify, task("t", "time_edit", "failed", "2026-01-01T00:00:01.000Z", false, "time_edit-1")})});
  store.configure(fake.baseUrl(), nullptr);
  ASSERT_TRUE(runUntil([&] { return store.tasks().size() == 2 && !store.isRefreshing(); }));
  std::vector<NativeTab> jumped;
  int histories = 0;
  NativeTaskCenterButton button(store, [&](NativeTab tab) { jumped.push_back(tab); }, [&] { ++histories; });
  store.setPopoverOpen(true);
  ASSERT_TRUE(runUntil([&] { return button.popover() != nullptr; }));
  NativeTaskCenterPopover* popover = button.popover();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(popover));
  // Tab skips a disabled button, so the refresh button must be enabled again before the walk
  // starts.
  ASSERT_TRUE(runUntil([&] { return !store.isRefreshing() && popover->refreshButton()->isEnabled(); }));
  const std::vector<NativeTaskCenterRow*> rows = popover->rows();
  ASSERT_EQ(rows.size(), 2u);

  EXPECT_EQ(rows[0]->detailLabel()->shownLines().size(), 2);
  EXPECT_TRUE(rows[0]->detailLabel()->shownLines().back().endsWith(QChar(0x2026)));
  EXPECT_EQ(rows[0]->limitationLabel()->shownLines().size(), 2);
  EXPECT_TRUE(rows[0]->showsProgress());
  // This job failed and has a total of 0, while the one above is running at 4 of 10.
  EXPECT_FALSE(rows[1]->showsProgress());

  QStringList order;
  for (int i = 0; i < 6; ++i) {
    // Before the first Tab nothing in the popover may have focus, so the key then goes to the
    // popover itself.
    QTest::keyClick(popover->focusWidget() ? popover->focusWidget() : popover, Qt::Key_Tab);
    QWidget* focused = popover->focusWidget();
    ASSERT_TRUE(focused);
    // Records text and accessible name as "text/name". The refresh button has no text, which is
    // why it reads "/刷新".
    order << (qobject_cast<QAbstractButton*>(focused) ? qobject_cast<QAbstractButton*>(focused)->text() : QString())
                 + (focused->accessibleName().isEmpty() ? QString() : "/" + focused->accessibleName());
  }
  EXPECT_EQ(order, (QStringList{"操作记录", "/刷新", "前往外接硬盘", "停止", "前往照片库", "历史明细"}));
  // Six Tabs have left the focus on 历史明细, the last entry of the order above.
  QTest::keyClick(popover->focusWidget(), Qt::Key_Space);
  EXPECT_EQ(histories, 1) << "Space on 历史明细 opens the history";
  EXPECT_FALSE(store.isPopoverPresented()) << "and closes the popover first";
}

}  // namespace
