#pragma once

#include "history/OperationHistoryRecords.h"

#include "design/DynamicColor.h"

#include <QString>

#include <vector>

// How the history sheet and its detail pane show the service's words: icons, colours and
// texts of operations, files and write modes.
namespace OperationHistoryLook {

QString kindIcon(const QString& kind);
DynamicColor statusColor(const OperationHistorySummary& op);
QString statusPill(const OperationHistorySummary& op);
// The start time as shown: every "T" a blank.
QString createdAtText(const QString& createdAt);
// What the confirmation dialog says before an undo of this kind.
QString confirmMessage(const QString& kind);
// The detail pane's undo button: "放回原位" for the Trash, "安全撤销此批次" otherwise.
QString undoButtonTitle(const QString& kind);

struct EntryLook {
  QString icon;
  DynamicColor color;
  QString label;
};
EntryLook entryLook(const QString& status);
QString writeModeLabel(const QString& writeMode);
// "key=value" pairs sorted by key, joined by " · ".
QString tagsLine(const QMap<QString, QString>& tags);

struct StatChip {
  QString title;
  qint64 value;
  DynamicColor color;
};
// "总计" and "成功" always; "已撤销", "冲突保护", "失败", "跳过" when at least 1.
std::vector<StatChip> statChips(const OperationHistorySummary& op);

}  // namespace OperationHistoryLook
