#include "BurstSequenceGroup.h"

QString BurstSequenceGroup::makeId(const std::vector<BurstFrameItem>& frames) {
  return (frames.empty() ? QString() : frames.front().filePath) + QLatin1Char('|') + QString::number(frames.size());
}

BurstFrameItem BurstSequenceGroup::lead() const { return frames.empty() ? BurstFrameItem{} : frames.front(); }

QString BurstSequenceGroup::camera() const { return lead().cameraModel.value_or(QStringLiteral("连拍序列")); }

QString BurstSequenceGroup::captureHeader() const { return lead().captureTime.value_or(QStringLiteral("时间未知")); }

std::optional<QString> BurstSequenceGroup::cadenceText() const {
  const auto gap = lead().burstAvgGapSec;
  if (!gap) return std::nullopt;
  if (*gap < 0.05) return QStringLiteral("同秒高速连拍");
  return QString::asprintf("间隔 %.1fs", *gap);
}

std::optional<QString> BurstSequenceGroup::visualBadgeText() const {
  const BurstFrameItem first = lead();
  if (first.burstVisualSim && *first.burstVisualSim > 0) return QString::asprintf("画面相似 %.0f%%", *first.burstVisualSim);
  if (first.burstVerifyMode == QStringLiteral("cadence")) return QStringLiteral("高速快门");
  return std::nullopt;
}

std::optional<QString> BurstSequenceGroup::backupCopiesBadgeText() const {
  const auto copies = lead().burstBackupCopies;
  if (!copies || *copies < 1) return std::nullopt;
  return QStringLiteral("已合并 %1 处备份").arg(*copies);
}
