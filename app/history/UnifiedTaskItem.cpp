/*
 * Picks the status pill's text, testing running first: 3 of 10 shows "3/10", while a total below 1
 * shows the plain word.
 */
#include "UnifiedTaskItem.h"

QString UnifiedTaskItem::pillText() const {
  if (isRunning()) return total >= 1 ? QStringLiteral("%1/%2").arg(progress).arg(total) : QStringLiteral("运行中");
  if (status == QLatin1String("failed")) return QStringLiteral("失败");
  if (status == QLatin1String("cancelled")) return QStringLiteral("已停止");
  // Finished, and then undone in the operation history.
  if (status == QLatin1String("undone")) return QStringLiteral("已撤销");
  return QStringLiteral("已完成");
}
