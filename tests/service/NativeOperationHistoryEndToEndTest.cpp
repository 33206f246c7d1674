#include "LibraryRoutesTest.h"

#include "history/NativeOperationHistoryStore.h"
#include "history/NativeTaskCenterStore.h"

#include "ManualClock.h"

#include <QFileInfo>
#include <QJsonArray>

namespace {

using namespace std::chrono_literals;

using HistoryEndToEndTest = LibraryRoutesTest;

// The user's path: three photos to the Trash, the history shows the batch file by file, a
// confirmed undo brings them back to the folder and the index, a second one finds it done.
TEST_F(HistoryEndToEndTest, TrashedPhotosComeBackThroughTheHistoryStore) {
  QStringList files;
  for (int i = 0; i < 3; ++i) {
    write(QString("Trip/p%1.jpg").arg(i), photo(i));
    files << path(QString("Trip/p%1.jpg").arg(i));
  }
  scan();
  const HttpReply moved = await(ServiceHttp::postJson(service.url("api/macos/trash"),
                                                      {{"file_paths", QJsonArray::fromStringList(files)}}, 30s));
  ASSERT_EQ(moved.status, 200);

  NativeOperationHistoryStore store(service.url(""));
  await(store.loadOperations());
  ASSERT_EQ(store.operations().size(), 1u);
  const OperationHistorySummary op = store.operations()[0];
  EXPECT_EQ(op.kind, "trash");
  EXPECT_TRUE(op.canUndo);
  ASSERT_TRUE(store.detail());
  EXPECT_EQ(store.detail()->entries.size(), 3u);

  await(store.undo(op));
  EXPECT_EQ(store.undoNotice(), "已安全还原 3 项");
  for (const auto& file : files) EXPECT_TRUE(QFileInfo::exists(file)) << file.toStdString();
  EXPECT_EQ(store.operations()[0].status, "undone");
  EXPECT_FALSE(store.operations()[0].canUndo);

  await(store.undo(op));
  EXPECT_EQ(store.undoNotice(), "该记录已完成撤销");
}

// The task center sees a scan of the real service and stops it.
TEST_F(HistoryEndToEndTest, TheTaskCenterStopsARunningScan) {
  for (int i = 0; i < 400; ++i) write(QString("Big/%1/p%2.jpg").arg(i / 50).arg(i), photo(i % 20, 100));
  ManualClock clock;
  NativeTaskCenterStore center(clock);
  center.configure(service.url(""), nullptr);
  const HttpReply started = await(ServiceHttp::postJson(service.url("api/scan/start"),
                                                        {{"scan_mode", "custom"}, {"folder_path", path("Big")}}, 30s));
  ASSERT_EQ(started.status, 200) << started.body.toStdString();
  await(center.refreshOnce());
  if (center.runningCount() == 0) GTEST_SKIP() << "the scan ended before it could be stopped";
  const UnifiedTaskItem scanTask = center.tasks()[0];
  EXPECT_EQ(scanTask.kind, BackgroundTaskKind::scan);
  EXPECT_TRUE(scanTask.canCancel);
  await(center.cancelTask(scanTask));
  ASSERT_TRUE(runUntil([&] {
    await(center.refreshOnce());
    return center.runningCount() == 0;
  }));
  EXPECT_TRUE(center.tasks()[0].status == "cancelled" || center.tasks()[0].status == "completed");
}

}  // namespace
