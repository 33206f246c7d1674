#pragma once

#include "history/BackgroundTaskKind.h"

#include <QString>

#include <optional>

// One row of the task center: a job of the core service or one of the program's own.
struct UnifiedTaskItem {
  QString id;
  BackgroundTaskKind kind = BackgroundTaskKind::scan;
  QString title;
  QString status;  // "running", "failed", "cancelled", "undone"; any other word is finished
  QString detail;
  qint64 progress = 0;
  qint64 total = 0;
  std::optional<double> fraction;  // none when total < 1
  bool canCancel = false;
  bool canRetry = false;
  QString honestLimitation;
  QString updatedAt;  // text, only for ordering; empty for the program's own jobs
  QString opId;

  bool isRunning() const { return status == QLatin1String("running"); }
  bool operator==(const UnifiedTaskItem&) const = default;

  // The status pill's text: "运行中" (or "progress/total" with a count), "失败", "已停止", "已撤销", "已完成".
  QString pillText() const;
};
