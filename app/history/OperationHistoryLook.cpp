/*
 * Translates the words and counters of operation records into symbol names, colours and display
 * texts. The functions are independent of each other and keep no changing state, so they can be
 * called in any order, also during painting as the detail pane does. Words are compared exactly,
 * case included, and a word that is not listed falls through to a default instead of failing.
 * Where several conditions can hold at once, as in statusColor and statusPill, the order of the
 * tests is the order of precedence.
 */
#include "OperationHistoryLook.h"

#include "design/DS.h"

#include <QStringList>

namespace OperationHistoryLook {

namespace {
const DynamicColor kRed = DS::Color::danger;
const DynamicColor kGreen = DS::Color::success;
const DynamicColor kBlue = DS::Color::info;
const DynamicColor kOrange = DS::System::orange;
const DynamicColor kSecondary = DS::System::secondaryLabel;
const DynamicColor kPrimary = DS::System::label;
}  // namespace

QString kindIcon(const QString& kind) {
  if (kind == QLatin1String("time_edit") || kind == QLatin1String("legacy_time_edit")) {
    return QStringLiteral("clock.badge.checkmark");
  }
  if (kind == QLatin1String("gps_edit")) return QStringLiteral("mappin.and.ellipse");
  if (kind == QLatin1String("trash")) return QStringLiteral("trash");
  if (kind == QLatin1String("folder_merge")) return QStringLiteral("folder.badge.plus");
  if (kind == QLatin1String("cull_handoff")) return QStringLiteral("star");
  return QStringLiteral("doc.text");
}

// Conflicts outrank failures, and failures outrank the undone state: 1 conflict and 3 failed files
// give orange, while an undone operation with 2 failed files is red. The muted colour for
// read-only capabilities applies only after all of these.
DynamicColor statusColor(const OperationHistorySummary& op) {
  if (op.conflictCount > 0 || op.status == QLatin1String("undo_conflict") || op.status == QLatin1String("uncertain")) {
    return kOrange;
  }
  if (op.failed > 0 || op.status == QLatin1String("failed")) return kRed;
  if (op.status == QLatin1String("undone")) return kSecondary;
  if (op.undoCapability == QLatin1String("legacy_unverified") || op.undoCapability == QLatin1String("read_only")) {
    return kSecondary;
  }
  return DS::Color::accent;
}

// The status word is tried first, and the undo capability counts only if the word is not in the
// table. Unlike statusColor, this ignores the counters.
QString statusPill(const OperationHistorySummary& op) {
  static const std::pair<const char*, const char*> byStatus[] = {
      {"undone", "已撤销"},   {"partial_undone", "部分撤销"}, {"undo_conflict", "存在冲突"}, {"uncertain", "待核对恢复"},
      {"partial", "部分完成"}, {"failed", "失败"},           {"stopped", "已停止"},
  };
  for (const auto& [word, text] : byStatus) {
    // The table holds narrow literals, so the Chinese text has to be decoded as UTF-8.
    if (op.status == QLatin1String(word)) return QString::fromUtf8(text);
  }
  if (op.undoCapability == QLatin1String("legacy_unverified")) return QStringLiteral("旧版只读");
  if (op.undoCapability == QLatin1String("read_only")) return QStringLiteral("只读记录");
  return QStringLiteral("完成");
}

QString createdAtText(const QString& createdAt) {
  QString text = createdAt;
  // QString::replace edits in place, hence the copy of the const argument.
  return text.replace(QLatin1Char('T'), QLatin1Char(' '));
}

QString confirmMessage(const QString& kind) {
  if (kind == QLatin1String("trash")) return QStringLiteral("将尝试把该批次中仍位于系统回收站的文件放回原始路径。");
  return QStringLiteral("仅还原本次修改的元数据标签与索引；若检测到文件已被外部软件修改或同路径替换，会自动跳过以保护新内容。");
}

QString undoButtonTitle(const QString& kind) {
  return kind == QLatin1String("trash") ? QStringLiteral("放回原位") : QStringLiteral("安全撤销此批次");
}

// The label is shown in the entry's row and read out in its accessible description. "uncertain"
// and "writing" share one look.
EntryLook entryLook(const QString& status) {
  const QString shield = QStringLiteral("exclamationmark.shield.fill");
  const QString check = QStringLiteral("checkmark.circle.fill");
  if (status == QLatin1String("success")) return {check, kGreen, QStringLiteral("已写入")};
  if (status == QLatin1String("restorable")) return {check, kGreen, QStringLiteral("位于回收站（可放回）")};
  if (status == QLatin1String("copied")) return {check, kGreen, QStringLiteral("已核对复制")};
  if (status == QLatin1String("undone")) {
    return {QStringLiteral("arrow.uturn.backward.circle.fill"), kBlue, QStringLiteral("已撤销还原")};
  }
  if (status == QLatin1String("undo_conflict")) return {shield, kOrange, QStringLiteral("已阻止覆盖（外部修改）")};
  if (status == QLatin1String("uncertain") || status == QLatin1String("writing")) {
    return {shield, kOrange, QStringLiteral("中断/状态待核对（可安全撤销）")};
  }
  if (status == QLatin1String("expired")) {
    return {QStringLiteral("checkmark.circle"), kSecondary, QStringLiteral("已写入（原文件备份已清理）")};
  }
  if (status == QLatin1String("skipped")) return {QStringLiteral("minus.circle"), kSecondary, QStringLiteral("跳过")};
  if (status == QLatin1String("failed")) return {QStringLiteral("xmark.circle.fill"), kRed, QStringLiteral("失败")};
  // An unlisted status is shown as the service sent it, marked like a failure so that it stands
  // out.
  return {QStringLiteral("xmark.circle.fill"), kRed, status};
}

QString writeModeLabel(const QString& writeMode) {
  static const std::pair<const char*, const char*> labels[] = {
      {"embedded", "内嵌 EXIF"}, {"sidecar", "XMP 伴随文件"}, {"db_only", "仅图库索引"},
      {"trash", "回收站"},       {"copy", "只读核对复制"},   {"legacy", "旧版任务"},
  };
  for (const auto& [word, label] : labels) {
    if (writeMode == QLatin1String(word)) return QString::fromUtf8(label);
  }
  // An unlisted mode stays visible as its raw word.
  return writeMode;
}

QString tagsLine(const QMap<QString, QString>& tags) {
  QStringList pairs;
  // QMap iterates in ascending key order, so the text doesn't depend on insertion order: B=2
  // inserted before A=1 still gives "A=1 · B=2".
  for (auto it = tags.begin(); it != tags.end(); ++it) pairs << it.key() + QLatin1Char('=') + it.value();
  return pairs.join(QStringLiteral(" · "));
}

// The order here is the order on screen, left to right. A total of 5 with 3 succeeded and 2 failed
// gives three chips: 总计 5, 成功 3, 失败 2. The first two appear even at 0.
std::vector<StatChip> statChips(const OperationHistorySummary& op) {
  std::vector<StatChip> chips{{QStringLiteral("总计"), op.total, kPrimary}, {QStringLiteral("成功"), op.succeeded, kPrimary}};
  if (op.undone >= 1) chips.push_back({QStringLiteral("已撤销"), op.undone, kPrimary});
  if (op.conflictCount >= 1) chips.push_back({QStringLiteral("冲突保护"), op.conflictCount, kOrange});
  if (op.failed >= 1) chips.push_back({QStringLiteral("失败"), op.failed, kRed});
  if (op.skipped >= 1) chips.push_back({QStringLiteral("跳过"), op.skipped, kPrimary});
  return chips;
}

}  // namespace OperationHistoryLook
