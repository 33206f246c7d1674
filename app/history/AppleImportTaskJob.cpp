/*
 * Turns an import store's counters into a task center row, and routes the row's cancel and retry
 * back to the store. item() depends on the counters alone. jobOver() builds the callbacks around a
 * getter that is asked again on each call, so a destroyed store gives no row and no action. make()
 * ties the getter to one store, while attach() ties it to the pointer in current(), which a later
 * call replaces.
 */
#include "history/AppleImportTaskJob.h"

#include "applephotos/NativeApplePhotosStore.h"

#include <QPointer>

#include <algorithm>

namespace AppleImportTaskJob {

std::optional<UnifiedTaskItem> item(const Counters& c) {
  if (!c.isImporting && c.processed <= 0 && c.failed < 1) return std::nullopt;
  UnifiedTaskItem row;
  row.id = QStringLiteral("apple_import:live");
  row.kind = BackgroundTaskKind::appleImport;
  row.title = QStringLiteral("系统相册原生导入");
  // A running import stays "running" even after a cancel request, until it stops. A partial
  // failure, say 3 imported and 2 failed, ends as "completed"; "failed" needs 0 imported.
  if (c.isImporting) {
    row.status = QStringLiteral("running");
  } else if (c.cancelRequested) {
    row.status = QStringLiteral("cancelled");
  } else if (c.failed >= 1 && c.imported == 0) {
    row.status = QStringLiteral("failed");
  } else {
    row.status = QStringLiteral("completed");
  }
  row.detail = c.label.isEmpty()
                   ? QStringLiteral("已导入 %1 · 失败 %2").arg(c.imported).arg(c.failed)
                   : QStringLiteral("%1（成功 %2 · 失败 %3）").arg(c.label).arg(c.imported).arg(c.failed);
  row.progress = c.processed;
  // Keeps the total from falling below the count: 5 processed of 3 gives 5 of 5. With both at 0
  // the fraction is not set, which avoids dividing by zero.
  row.total = std::max(c.total, c.processed);
  if (row.total >= 1) row.fraction = std::min(1.0, static_cast<double>(c.processed) / static_cast<double>(row.total));
  row.canCancel = c.isImporting && !c.cancelRequested;
  row.canRetry = !c.isImporting && c.failed >= 1;
  row.honestLimitation = QStringLiteral("已导入系统的原图保留在系统相册中，不支持从任务中心直接撤销移除。");
  return row;
}

namespace {

QPointer<NativeApplePhotosStore>& current() {
  static QPointer<NativeApplePhotosStore> store;
  return store;
}

NativeTaskCenterStore::AppJob jobOver(std::function<NativeApplePhotosStore*()> store) {
  NativeTaskCenterStore::AppJob job;
  job.item = [store]() -> std::optional<UnifiedTaskItem> {
    NativeApplePhotosStore* s = store();
    if (!s) return std::nullopt;
    return item({s->isImporting(), s->importCancelRequested(), s->importedCount(), s->importProcessedCount(),
                 s->importFailedCount(), s->importTotal(), s->importLabel()});
  };
  job.cancel = [store] {
    if (NativeApplePhotosStore* s = store()) s->cancelImport();
  };
  job.retry = [store]() -> QCoro::Task<> {
    // The getter is called before the co_await and not after it: captures live in the lambda
    // object, not in the coroutine's frame.
    QPointer<NativeApplePhotosStore> s = store();
    if (s) co_await s->retryFailedImports();
  };
  return job;
}

}  // namespace

NativeTaskCenterStore::AppJob make(NativeApplePhotosStore& store) {
  QPointer<NativeApplePhotosStore> held(&store);
  return jobOver([held] { return held.data(); });
}

void attach(NativeApplePhotosStore& store) {
  static bool registered = false;
  current() = &store;
  if (!registered) {
    registered = true;
    NativeTaskCenterStore::shared().addAppJob(BackgroundTaskKind::appleImport, jobOver([] { return current().data(); }));
  }
}

}  // namespace AppleImportTaskJob
