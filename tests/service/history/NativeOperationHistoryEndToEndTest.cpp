#include "LibraryRoutesTest.h"

#include "history/NativeOperationHistoryStore.h"
#include "history/NativeTaskCenterStore.h"

#include "core/Clock.h"

#include <QFileInfo>
#include <QJsonArray>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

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

// A scan of more files than one batch, stopped from the task center while it runs. The
// index's writer is taken the moment the scan's job exists (its root is registered by then),
// so its first batch waits until the stop was asked.
TEST_F(HistoryEndToEndTest, TheTaskCenterStopsARunningScanBetweenFiles) {
  const QByteArray bytes = photo(0, 0);
  for (int i = 0; i < 1100; ++i) write(QString("Card/%1.jpg").arg(i, 4, 10, QChar('0')), bytes);

  std::mutex mutex;
  std::condition_variable wake;
  std::shared_ptr<orvane::Job> held;
  bool release = false;
  std::thread holder([&] {
    std::shared_ptr<orvane::Job> job;
    while (!(job = service.jobs.running("scan"))) {
      std::lock_guard lock(mutex);
      if (release) return;
      std::this_thread::yield();
    }
    service.db.write([&](orvane::Connection&) {
      std::unique_lock lock(mutex);
      held = job;
      wake.notify_all();
      wake.wait(lock, [&] { return release; });
    });
  });
  const auto letGo = [&] {
    {
      std::lock_guard lock(mutex);
      release = true;
    }
    wake.notify_all();
    if (holder.joinable()) holder.join();
  };
  // Let go however the test ends, so the holder never outlives it.
  struct AtEnd {
    std::function<void()> run;
    ~AtEnd() { run(); }
  } const atEnd{letGo};

  const HttpReply started = await(ServiceHttp::postJson(service.url("api/scan/start"),
                                                        {{"scan_mode", "custom"}, {"folder_path", path("Card")}}, 30s));
  ASSERT_EQ(started.status, 200);
  {
    std::unique_lock lock(mutex);
    wake.wait(lock, [&] { return held != nullptr; });
  }
  // Walking and reading the first batch takes far longer than the holder's look at the registry.
  ASSERT_EQ(held->toJson()["processed"], 0) << "the scan wrote a batch before the writer was held";

  NativeTaskCenterStore center(Clock::system());
  center.configure(service.url(""), nullptr);
  await(center.refreshOnce());
  ASSERT_EQ(center.runningCount(), 1);
  const UnifiedTaskItem running = center.tasks()[0];
  EXPECT_EQ(running.kind, BackgroundTaskKind::scan);
  EXPECT_TRUE(running.canCancel);
  EXPECT_TRUE(center.isPolling());

  await(center.cancelTask(running));
  letGo();
  ASSERT_TRUE(runUntil([&] { return !center.tasks().empty() && center.tasks()[0].status == "cancelled"; }, 30s));
  const UnifiedTaskItem stopped = center.tasks()[0];
  EXPECT_EQ(center.runningCount(), 0);
  EXPECT_FALSE(stopped.canCancel);
  EXPECT_TRUE(stopped.canRetry);
  // Stopped while walking the folder or between batches: never all of it indexed.
  EXPECT_LE(stopped.total, 1100);
  EXPECT_LT(stopped.progress, 1100);
  auto indexed = service.db.reader().prepare("SELECT COUNT(*) FROM files");
  ASSERT_TRUE(indexed.step());
  EXPECT_LT(indexed.int64(0), 1100);
  EXPECT_FALSE(center.isPolling());
}

}  // namespace
