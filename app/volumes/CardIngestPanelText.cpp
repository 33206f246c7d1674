#include "volumes/CardIngestPanelText.h"

#include <QLocale>

#include <algorithm>

namespace CardIngestPanelText {

QString bytes(qint64 count) {
  return QLocale().formattedDataSize(std::max<qint64>(count, 0), 1, QLocale::DataSizeSIFormat);
}

std::vector<Line> planLines(const CardIngestPlanDTO& p) {
  std::vector<Line> lines;
  lines.push_back({QStringLiteral("预检结果：共 %1 个媒体 · 日期缺失回退 %2 项 · 同名异内容防覆盖改名 %3 项")
                       .arg(p.totalFiles)
                       .arg(p.dateFallbackCount)
                       .arg(p.conflictRenameCount),
                   Tone::Default});
  QString primary = QStringLiteral("主目标：需写入 %1 / 可用 %2（哈希增量跳过 %3 项）")
                        .arg(bytes(p.primaryNeedBytes), bytes(p.primaryFreeBytes))
                        .arg(p.primarySkipCount);
  if (!p.primarySpaceOk) primary += QStringLiteral(" · 空间不足！");
  lines.push_back({primary, p.primarySpaceOk ? Tone::Secondary : Tone::Error});
  if (p.backupConfigured) {
    const QString text = p.backupAvailable ? QStringLiteral("备份盘：需写入 %1 / 可用 %2（哈希跳过 %3 项）")
                                                 .arg(bytes(p.backupNeedBytes), bytes(p.backupFreeBytes))
                                                 .arg(p.backupSkipCount)
                                           : QStringLiteral("备份盘降级：") + p.backupReason;
    lines.push_back({text, p.backupAvailable && p.backupSpaceOk ? Tone::Secondary : Tone::Warning});
  }
  return lines;
}

StatusPanel statusPanel(const CardIngestStatusDTO& s) {
  const CardIngestSummaryDTO sum = s.summary.value_or(CardIngestSummaryDTO{});
  StatusPanel panel;
  panel.header = QStringLiteral("任务状态：%1（%2/%3）").arg(s.status).arg(sum.processed.value_or(0)).arg(sum.total.value_or(0));
  if (!s.isRunning() && s.message && !s.message->isEmpty()) {
    const Tone tone = s.status == QLatin1String("failed")            ? Tone::Error
                      : s.status == QLatin1String("stopped") ||
                              s.status == QLatin1String("partial_warning") ? Tone::Warning
                                                                           : Tone::Secondary;
    panel.outcome = Line{*s.message, tone};
  }
  const bool backup = sum.backupConfigured.value_or(false);
  if (backup) {
    panel.badge = sum.backupFullyCompleted.value_or(false)
                      ? Line{QStringLiteral("双写备份已完成"), Tone::Success}
                      : Line{QStringLiteral("备份未完成（请勿格式化卡）"), Tone::Warning};
  }
  panel.lines.push_back({QStringLiteral("主目录：已校验落盘 %1 · 跳过 %2 · 失败 %3")
                             .arg(sum.primaryCopied.value_or(0))
                             .arg(sum.primarySkipped.value_or(0))
                             .arg(sum.primaryFailed.value_or(0)),
                         Tone::Default});
  if (backup) {
    const qint64 troubled = sum.backupOffline.value_or(0) + sum.backupFailed.value_or(0);
    panel.lines.push_back({QStringLiteral("备份盘：已校验落盘 %1 · 跳过 %2 · 离线降级 %3 · 失败 %4")
                               .arg(sum.backupCopied.value_or(0))
                               .arg(sum.backupSkipped.value_or(0))
                               .arg(sum.backupOffline.value_or(0))
                               .arg(sum.backupFailed.value_or(0)),
                           troubled < 1 ? Tone::Secondary : Tone::Warning});
  }
  if (s.postIngest && s.postIngest->indexedCount.value_or(0) >= 1) {
    panel.indexed = Line{QStringLiteral("已定向增量更新 %1 张索引（非全盘扫描）").arg(*s.postIngest->indexedCount), Tone::Success};
    const struct {
      const std::optional<QStringList>& paths;
      const char* text;
      HandoffTarget target;
      const char* label;
    } offers[] = {{s.postIngest->burstPaths, "连拍精挑 (%1)", HandoffTarget::bursts, "储存卡入库连拍"},
                  {s.postIngest->missingGpsPaths, "补全 GPS (%1)", HandoffTarget::gps, "储存卡入库缺 GPS"},
                  {s.postIngest->committedPaths, "导入系统相册 (%1)", HandoffTarget::applePhotos, "本次储存卡入库"}};
    for (const auto& offer : offers) {
      if (!offer.paths || offer.paths->isEmpty()) continue;
      panel.handoffs.push_back({QString::fromUtf8(offer.text).arg(offer.paths->size()), offer.target,
                                QString::fromUtf8(offer.label), *offer.paths});
    }
  }
  if (s.failures) {
    for (std::size_t i = 0; i < s.failures->size() && i < 8; ++i) {
      const CardIngestFailureItemDTO& f = (*s.failures)[i];
      panel.failures.push_back({QStringLiteral("• %1：主[%2 %3] 备[%4 %5]")
                                    .arg(f.fileName, f.primaryStatus, f.primaryError, f.backupStatus, f.backupError),
                                Tone::Warning});
    }
  }
  return panel;
}

}  // namespace CardIngestPanelText
