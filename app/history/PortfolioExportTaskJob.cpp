#include "history/PortfolioExportTaskJob.h"

#include "portfolio/PortfolioExportStore.h"

#include <QPointer>

#include <cmath>

namespace PortfolioExportTaskJob {

std::optional<UnifiedTaskItem> item(const ExportStatus& status) {
  if (status.phase == ExportStatus::Phase::idle) return std::nullopt;
  UnifiedTaskItem row;
  row.id = QStringLiteral("portfolio-export");
  row.kind = BackgroundTaskKind::portfolioExport;
  row.title = QStringLiteral("导出作品集");
  row.total = 100;
  row.progress = static_cast<qint64>(std::lround(status.progress * 100));
  row.fraction = status.progress;
  switch (status.phase) {
    case ExportStatus::Phase::idle:
    case ExportStatus::Phase::preparing:
      row.status = QStringLiteral("running");
      row.detail = QStringLiteral("正在排版");
      break;
    case ExportStatus::Phase::rendering:
      row.status = QStringLiteral("running");
      row.detail = QStringLiteral("正在渲染印刷页面 %1/%2").arg(status.page).arg(status.pages);
      break;
    case ExportStatus::Phase::writing:
      row.status = QStringLiteral("running");
      row.detail = QStringLiteral("正在写入导出目录");
      break;
    case ExportStatus::Phase::done:
      row.status = QStringLiteral("done");
      row.detail = status.folder;
      break;
    case ExportStatus::Phase::failed:
      row.status = status.message == QStringLiteral("任务已取消") ? QStringLiteral("cancelled") : QStringLiteral("failed");
      row.detail = status.message;
      break;
  }
  row.canCancel = status.isActive();
  row.canRetry = status.phase == ExportStatus::Phase::failed;
  return row;
}

NativeTaskCenterStore::AppJob make(PortfolioExportStore& store) {
  QPointer<PortfolioExportStore> self(&store);
  NativeTaskCenterStore::AppJob job;
  job.item = [self]() -> std::optional<UnifiedTaskItem> { return self ? item(self->status()) : std::nullopt; };
  job.cancel = [self] {
    if (self) self->cancel();
  };
  job.retry = [self]() -> QCoro::Task<> {
    if (self && self->lastSpec()) self->start(*self->lastSpec());
    co_return;
  };
  return job;
}

}  // namespace PortfolioExportTaskJob
