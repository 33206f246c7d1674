/*
 * Checks how the state of a portfolio export turns into a single row of the task center. The first
 * test feeds hand-made states to the mapping alone, and the second checks the order of rows from
 * different jobs. The last two run a real PortfolioExportStore into a temporary folder, joined to
 * the task center by the job that make() returns. There the export's state is read through the
 * row, and cancel and retry travel back from the row to the export.
 */
#include "history/NativeTaskCenterStore.h"
#include "history/PortfolioExportTaskJob.h"
#include "portfolio/PortfolioExportStore.h"

#include "EventLoop.h"
#include "FakeService.h"
#include "ManualClock.h"

#include <QColor>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Folder and message default to empty because only a finished export carries a folder and only a
// failed one a message in these tests.
ExportStatus exportTaskStatus(ExportStatus::Phase phase, double progress, const QString& folder = {}, const QString& message = {}) {
  ExportStatus s;
  s.phase = phase;
  s.progress = progress;
  s.folder = folder;
  s.message = message;
  return s;
}

// A small book of real photos the export can lay out and write.
PortfolioBookSpec exportTaskBook(const QString& dir) {
  std::vector<PortfolioWork> works;
  for (int i = 0; i < 2; ++i) {
    PortfolioWork w;
    // The file's path doubles as the work's id, so ids stay distinct as long as the file names do.
    w.path = dir + QStringLiteral("/IMG_%1.jpg").arg(i);
    w.id = w.path;
    w.order = i;
    w.title = QStringLiteral("IMG_%1").arg(i);
    w.isCover = i == 0;
    // A real JPEG is written for each work, since the export tests below have to load it. The
    // recorded pixel size is taken from the same image, so the two cannot disagree.
    QImage image(300, 200, QImage::Format_RGB32);
    image.fill(QColor::fromHsv(i * 90, 120, 200));
    image.save(w.path, "JPEG", 85);
    w.pixelWidth = image.width();
    w.pixelHeight = image.height();
    works.push_back(w);
  }
  // The title matters beyond the layout: the output folder's name begins with it, which
  // StopAndRetryFromTheTaskCenter checks as "任务中心-".
  return PortfolioBookSpec::make(QStringLiteral("任务中心"), {}, QStringLiteral("林岚"), {}, QStringLiteral("2024"),
                                 PortfolioTrim{}, LayoutDirection::whitespace,
                                 BackgroundMode::colorField, 0.5, works, 12);
}

}  // namespace

TEST(PortfolioExportTaskJob, TheRowOfEachExportState) {
  // A default-made status stands for an export that never ran, and it yields an empty optional
  // even though a retry would be possible.
  EXPECT_FALSE(PortfolioExportTaskJob::item({}, true)) << "no row before the first export";

  // The three working phases share one row. A progress of 0.376 is 37.6 %, which is cut to 37 in
  // both the text and the counter, while fraction keeps the exact 0.376 for the bar.
  for (const auto phase : {ExportStatus::Phase::preparing, ExportStatus::Phase::rendering, ExportStatus::Phase::writing}) {
    const auto row = PortfolioExportTaskJob::item(exportTaskStatus(phase, 0.376), true);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->id, "portfolio_export:live");
    EXPECT_EQ(row->title, "精选画册 PDF / HTML 导出");
    EXPECT_EQ(row->kind, BackgroundTaskKind::portfolioExport);
    EXPECT_EQ(row->status, "running");
    EXPECT_EQ(row->detail, "已完成 37%") << "truncated, not rounded";
    EXPECT_EQ(row->progress, 37);
    EXPECT_EQ(row->total, 100);
    EXPECT_DOUBLE_EQ(*row->fraction, 0.376);
    EXPECT_TRUE(row->canCancel);
    EXPECT_FALSE(row->canRetry);
    EXPECT_EQ(row->honestLimitation, "停止后取消临时渲染文件，已成功导出完成的文件保留在导出目录。");
    EXPECT_TRUE(row->updatedAt.isEmpty());
    EXPECT_TRUE(row->opId.isEmpty());
  }

  const auto done = PortfolioExportTaskJob::item(
      exportTaskStatus(ExportStatus::Phase::done, 1, QStringLiteral("/home/l/Portfolios/任务中心-20240801-101500")), true);
  EXPECT_EQ(done->status, "completed");
  EXPECT_EQ(done->detail, "任务中心-20240801-101500") << "the folder's name, not its path";
  EXPECT_EQ(done->progress, 100);
  EXPECT_DOUBLE_EQ(*done->fraction, 1.0);
  EXPECT_FALSE(done->canCancel);
  EXPECT_TRUE(done->canRetry);
  EXPECT_EQ(done->honestLimitation, "导出结果为独立 PDF/HTML 文件，不改动原图；可直接在画册目录删除。");

  // A stop ends as a failure that can be run again.
  const auto stopped = PortfolioExportTaskJob::item(exportTaskStatus(ExportStatus::Phase::failed, 0.4, {}, "任务已取消"), true);
  EXPECT_EQ(stopped->status, "failed");
  EXPECT_EQ(stopped->detail, "任务已取消");
  // The 0.4 reached before the stop is thrown away: a failed row counts 0 and has no fraction at
  // all, so no half-filled bar is left behind.
  EXPECT_EQ(stopped->progress, 0);
  EXPECT_FALSE(stopped->fraction);
  EXPECT_TRUE(stopped->canRetry);
  EXPECT_EQ(stopped->pillText(), "失败");
  EXPECT_EQ(stopped->honestLimitation, "失败未写入最终输出；可点击重试使用同一排版规格重新生成。");
  // The second argument says whether a book is remembered. With false, the same failed state that
  // offered a retry above no longer does.
  EXPECT_FALSE(PortfolioExportTaskJob::item(exportTaskStatus(ExportStatus::Phase::failed, 0, {}, "写入失败：/x"), false)->canRetry)
      << "nothing to run again without a remembered book";
}

// The Photos import comes before the portfolio export, whichever registered first.
TEST(PortfolioExportTaskJob, ThePhotosImportRowComesBeforeTheExport) {
  ManualClock clock;
  FakeService fake;
  fake.on("GET", "api/tasks/overview", {200, R"({"tasks":[],"db_revision":1})"});
  NativeTaskCenterStore center(clock);
  // Builds a job with only its item function set. The id and kind are captured by value, because
  // the store calls the function after this lambda's parameters are gone.
  const auto row = [](const QString& id, BackgroundTaskKind kind) {
    NativeTaskCenterStore::AppJob job;
    job.item = [id, kind]() -> std::optional<UnifiedTaskItem> {
      UnifiedTaskItem item;
      item.id = id;
      item.kind = kind;
      item.status = QStringLiteral("completed");
      return item;
    };
    return job;
  };
  // Registered in the reverse of the expected order, so a store that merely kept the order of
  // registration would fail here.
  center.addAppJob(BackgroundTaskKind::portfolioExport, row("portfolio_export:live", BackgroundTaskKind::portfolioExport));
  center.addAppJob(BackgroundTaskKind::appleImport, row("apple_import:live", BackgroundTaskKind::appleImport));
  center.configure(fake.baseUrl(), nullptr);
  ASSERT_EQ(center.tasks().size(), 2u);
  EXPECT_EQ(center.tasks()[0].id, "apple_import:live");
  EXPECT_EQ(center.tasks()[1].id, "portfolio_export:live");
}

// The row follows a real export: running, stopped from the task center (a failure with
// "任务已取消" and a retry), run again with the same book, finished with its folder's name.
TEST(PortfolioExportTaskJob, StopAndRetryFromTheTaskCenter) {
  QTemporaryDir dir;
  PortfolioExportStore exports(dir.filePath(QStringLiteral("Portfolios")));
  QDir().mkpath(exports.root());
  ManualClock clock;
  FakeService fake;
  fake.on("GET", "api/tasks/overview", {200, R"({"tasks":[],"db_revision":1})"});
  NativeTaskCenterStore center(clock);
  // The store is declared after the export it shows, so it is destroyed first and the job made
  // from the export does not outlive it.
  center.addAppJob(BackgroundTaskKind::portfolioExport, PortfolioExportTaskJob::make(exports));
  center.configure(fake.baseUrl(), nullptr);
  // The first refresh has to finish before the list is judged empty, otherwise an answer still on
  // its way could make the check pass for the wrong reason.
  ASSERT_TRUE(runUntil([&] { return !center.isRefreshing(); }));
  EXPECT_TRUE(center.tasks().empty());

  exports.start(exportTaskBook(dir.path()));
  await(center.refreshOnce());
  ASSERT_EQ(center.tasks().size(), 1u);
  // Copied, not referenced, because later refreshes change the store's list while this row is
  // still needed for the cancel.
  const UnifiedTaskItem running = center.tasks()[0];
  EXPECT_EQ(running.status, "running");
  EXPECT_TRUE(running.detail.startsWith("已完成 "));
  EXPECT_EQ(center.runningCount(), 1);

  await(center.cancelTask(running));
  // The end of the cancel call is not taken as the end of the export, so the test waits for the
  // export itself to become inactive before it reads the row.
  ASSERT_TRUE(runUntil([&] { return !exports.isActive(); }, std::chrono::seconds(60)));
  await(center.refreshOnce());
  const UnifiedTaskItem stopped = center.tasks()[0];
  EXPECT_EQ(stopped.status, "failed");
  EXPECT_EQ(stopped.detail, "任务已取消");
  EXPECT_TRUE(stopped.canRetry);
  EXPECT_TRUE(center.hasRecentFailure());

  // The retry gets only the row, with no book passed in, so the export has to come from the book
  // remembered at the first start.
  await(center.retryTask(stopped));
  EXPECT_TRUE(exports.isActive()) << "the same book starts again";
  ASSERT_TRUE(runUntil([&] { return !exports.isActive(); }, std::chrono::seconds(60)));
  ASSERT_EQ(exports.stateName(), "done") << exports.error().toStdString();
  await(center.refreshOnce());
  const UnifiedTaskItem done = center.tasks()[0];
  EXPECT_EQ(done.status, "completed");
  EXPECT_EQ(done.detail, QDir(exports.outputPath()).dirName());
  EXPECT_TRUE(done.detail.startsWith("任务中心-"));
  EXPECT_EQ(done.progress, 100);
  // The finished run takes the place of the failed one in the same row, so the failure flag raised
  // after the stop goes out again.
  EXPECT_FALSE(center.hasRecentFailure());
}

// The row follows the export page by page by itself, with no refresh of the service's list
// (here there is no service at all).
TEST(PortfolioExportTaskJob, TheRowFollowsTheExportBetweenRefreshes) {
  QTemporaryDir dir;
  PortfolioExportStore exports(dir.filePath(QStringLiteral("Portfolios")));
  QDir().mkpath(exports.root());
  ManualClock clock;
  NativeTaskCenterStore center(clock);
  center.addAppJob(BackgroundTaskKind::portfolioExport, PortfolioExportTaskJob::make(exports));
  QStringList details;
  QObject::connect(&center, &NativeTaskCenterStore::changed, [&] {
    // Only a detail that differs from the last one is kept, so the length of the list counts
    // visible changes of the row and not signals.
    if (!center.tasks().empty() && (details.isEmpty() || details.back() != center.tasks()[0].detail))
      details << center.tasks()[0].detail;
  });

  // The event loop does not run between this call and the next check, so the row must appear
  // within start() itself.
  exports.start(exportTaskBook(dir.path()));
  ASSERT_EQ(center.tasks().size(), 1u);
  EXPECT_EQ(center.runningCount(), 1);
  ASSERT_TRUE(runUntil([&] { return !exports.isActive(); }, std::chrono::seconds(60)));
  ASSERT_EQ(exports.stateName(), "done") << exports.error().toStdString();
  EXPECT_EQ(center.tasks()[0].status, "completed");
  EXPECT_EQ(center.tasks()[0].detail, QDir(exports.outputPath()).dirName());
  EXPECT_EQ(center.runningCount(), 0);
  // 0 % at the start, the pages on the way, then the folder.
  EXPECT_GE(details.size(), 4) << details.join(" | ").toStdString();
  // The minimum of four above is this 0 % entry, at least two steps on the way and the folder's
  // name at the end.
  EXPECT_EQ(details.front(), "已完成 0%");
}
