#include "history/PortfolioExportTaskJob.h"
#include "portfolio/PortfolioExportStore.h"

#include <gtest/gtest.h>

TEST(PortfolioExportTaskJob, RowsFollowTheExport) {
  EXPECT_FALSE(PortfolioExportTaskJob::item({}));
  ExportStatus rendering;
  rendering.phase = ExportStatus::Phase::rendering;
  rendering.page = 3;
  rendering.pages = 24;
  rendering.progress = 0.25;
  const auto row = PortfolioExportTaskJob::item(rendering);
  ASSERT_TRUE(row);
  EXPECT_EQ(row->kind, BackgroundTaskKind::portfolioExport);
  EXPECT_TRUE(row->isRunning());
  EXPECT_TRUE(row->canCancel);
  EXPECT_FALSE(row->canRetry);
  EXPECT_EQ(row->detail, QStringLiteral("正在渲染印刷页面 3/24"));
  EXPECT_EQ(row->progress, 25);

  ExportStatus cancelled;
  cancelled.phase = ExportStatus::Phase::failed;
  cancelled.message = QStringLiteral("任务已取消");
  EXPECT_EQ(PortfolioExportTaskJob::item(cancelled)->status, QStringLiteral("cancelled"));
  EXPECT_TRUE(PortfolioExportTaskJob::item(cancelled)->canRetry);
  cancelled.message = QStringLiteral("写入失败：/x");
  EXPECT_EQ(PortfolioExportTaskJob::item(cancelled)->status, QStringLiteral("failed"));
}
