#include "history/PortfolioExportTaskJob.h"

#include "portfolio/PortfolioExportStore.h"

#include <QFileInfo>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace PortfolioExportTaskJob {

std::optional<UnifiedTaskItem> item(const ExportStatus& status, bool bookRemembered) {
  if (status.phase == ExportStatus::Phase::idle) return std::nullopt;
  UnifiedTaskItem row;
  row.id = QStringLiteral("portfolio_export:live");
  row.kind = BackgroundTaskKind::portfolioExport;
  row.title = QStringLiteral("精选画册 PDF / HTML 导出");
  row.total = 100;
  switch (status.phase) {
    case ExportStatus::Phase::idle:
    case ExportStatus::Phase::preparing:
    case ExportStatus::Phase::rendering:
    case ExportStatus::Phase::writing: {
      const double progress = std::clamp(std::isfinite(status.progress) ? status.progress : 0.0, 0.0, 1.0);
      const auto percent = static_cast<qint64>(std::trunc(progress * 100));
      row.status = QStringLiteral("running");
      row.detail = QStringLiteral("已完成 %1%").arg(percent);
      row.progress = percent;
      row.fraction = progress;
      row.canCancel = true;
      row.honestLimitation = QStringLiteral("停止后取消临时渲染文件，已成功导出完成的文件保留在导出目录。");
      break;
    }
    case ExportStatus::Phase::done:
      row.status = QStringLiteral("completed");
      row.detail = QFileInfo(status.folder).fileName();
      row.progress = 100;
      row.fraction = 1.0;
      row.canRetry = bookRemembered;
      row.honestLimitation = QStringLiteral("导出结果为独立 PDF/HTML 文件，不改动原图；可直接在画册目录删除。");
      break;
    case ExportStatus::Phase::failed:
      // A stop ends the same way: "任务已取消", offered again like any failure.
      row.status = QStringLiteral("failed");
      row.detail = status.message;
      row.progress = 0;
      row.canRetry = bookRemembered;
      row.honestLimitation = QStringLiteral("失败未写入最终输出；可点击重试使用同一排版规格重新生成。");
      break;
  }
  return row;
}

NativeTaskCenterStore::AppJob make(PortfolioExportStore& store) {
  QPointer<PortfolioExportStore> self(&store);
  NativeTaskCenterStore::AppJob job;
  job.item = [self]() -> std::optional<UnifiedTaskItem> {
    return self ? item(self->status(), self->lastSpec().has_value()) : std::nullopt;
  };
  job.cancel = [self] {
    if (self) self->cancel();
  };
  job.retry = [self]() -> QCoro::Task<> {
    if (self && self->lastSpec()) self->start(*self->lastSpec());
    co_return;
  };
  // Every page the export reports moves its row.
  job.watch = [self](QObject* context, std::function<void()> changed) {
    if (self) QObject::connect(self.data(), &PortfolioExportStore::changed, context, std::move(changed));
  };
  return job;
}

}  // namespace PortfolioExportTaskJob
