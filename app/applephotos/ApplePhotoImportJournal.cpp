/*
 * Derives the figures and the banner sentence from a stored import run. The functions only read
 * the journal's fields: headline() words the status with the counts, and progress() copies the
 * same counts into the snapshot for the caller.
 */
#include "ApplePhotoImportJournal.h"

#include "core/UiLocale.h"

#include <map>

using Status = ApplePhotoImportRunStatus;

qint64 ApplePhotoImportJournal::pendingIndexAssetCount() const {
  qint64 sum = 0;
  for (const auto& batch : pendingIndexBatches) sum += batch.assetCount;
  return sum;
}

// Counts by category first, then walks the fixed category list, so the order does not depend on
// which failure came first. Failures B, A, B give (A, 1), (B, 2) if A stands before B in the list;
// a category absent from that list would be left out.
std::vector<std::pair<ApplePhotoImportFailureCategory, qint64>> ApplePhotoImportJournal::failureCountsByCategory() const {
  std::map<ApplePhotoImportFailureCategory, qint64> counts;
  for (const auto& failure : failures) ++counts[failure.category];
  std::vector<std::pair<ApplePhotoImportFailureCategory, qint64>> result;
  for (const auto category : kAllImportFailureCategories) {
    if (const auto it = counts.find(category); it != counts.end()) result.emplace_back(category, it->second);
  }
  return result;
}

QString ApplePhotoImportJournal::headline() const {
  const QLocale locale = UiLocale::locale();
  const QString s = locale.toString(succeededCount());
  const QString f = locale.toString(failedCount());
  const QString r = locale.toString(pendingCount());
  const QString p = locale.toString(processedCount);
  const QString t = locale.toString(totalRequested);
  // Written without digit grouping, unlike the counts above.
  const QString n = QString::number(inFlightBatchPaths.size());
  switch (status) {
    case Status::Running:
      return QStringLiteral("正在导入 ") + label + QStringLiteral(" · 已处理 ") + p + "/" + t + QStringLiteral("（成功 ") + s +
             QStringLiteral("，失败 ") + f + QStringLiteral("）");
    case Status::Completed:
      return QStringLiteral("已完成导入 · 成功 ") + s + QStringLiteral(" 张");
    case Status::CompletedWithFailures:
      return QStringLiteral("部分导入成功 · 成功 ") + s + QStringLiteral(" 张，失败 ") + f + QStringLiteral(" 张");
    case Status::CompletedWithIndexPending:
      // The photos are already in the library here; only the local index is behind, so the text
      // reports them as written even when others failed.
      if (failedCount() > 0) {
        return QStringLiteral("已写入系统相册 ") + s + QStringLiteral(" 张，") + f + QStringLiteral(" 张失败 · 本地索引同步失败待重试");
      }
      return QStringLiteral("已写入系统相册 ") + s + QStringLiteral(" 张 · 本地索引同步失败待重试");
    case Status::Cancelled: {
      QString text = QStringLiteral("已停止导入 · 已处理 ") + p + "/" + t + QStringLiteral("（成功 ") + s + QStringLiteral("，失败 ") +
                     f + QStringLiteral("，待处理 ") + r + QStringLiteral("）");
      if (hasPendingIndexSync()) text += QStringLiteral(" · 本地索引待同步");
      return text;
    }
    case Status::Failed:
      // A journal write error explains the failure only if no photo failed by itself; otherwise
      // the failure count is shown.
      if (journalWriteError && !journalWriteError->isEmpty() && failedCount() == 0) {
        return QStringLiteral("导入已中止（未写入新照片）· 进度账本写入失败");
      }
      return QStringLiteral("导入未成功 · 0 张成功，") + f + QStringLiteral(" 张失败");
    case Status::Interrupted: {
      QString text = QStringLiteral("导入中断 · 已确认写入 ") + s + QStringLiteral(" 张");
      if (failedCount() > 0) text += QStringLiteral("，失败 ") + f + QStringLiteral(" 张");
      if (pendingCount() > 0) text += QStringLiteral("，未处理 ") + r + QStringLiteral(" 张");
      if (!inFlightBatchPaths.isEmpty()) text += QStringLiteral("，另有 ") + n + QStringLiteral(" 张需重扫核对");
      return text;
    }
    case Status::BlockedNeedsReconciliation:
      if (!inFlightBatchPaths.isEmpty()) {
        return QStringLiteral("已阻断新导入 · 上次有 ") + n + QStringLiteral(" 张写入状态未确认，请先「重新扫描」核对图库");
      }
      return QStringLiteral("已阻断新导入 · 本地进度账本需核对恢复，请先「重新扫描」图库");
  }
  // Reached only by a status value outside the cases above.
  return {};
}

// The values must keep the field order of ApplePhotoImportProgress: the counts share one type, so
// two swapped ones would still compile.
ApplePhotoImportProgress ApplePhotoImportJournal::progress() const {
  return {label,          totalRequested, processedCount,           succeededCount(),
          failedCount(),  pendingCount(), pendingIndexAssetCount(), indexSyncError};
}
