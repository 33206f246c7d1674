#include "volumes/DriveRecords.h"

#include <algorithm>

QString DriveRoles::rawValue(DriveRole role) {
  switch (role) {
    case DriveRole::work:
      return QStringLiteral("work");
    case DriveRole::archiveBackup:
      return QStringLiteral("archive_backup");
    case DriveRole::unassigned:
      break;
  }
  return QStringLiteral("unassigned");
}

std::optional<DriveRole> DriveRoles::fromRaw(const QString& raw) {
  for (const DriveRole role : allCases) {
    if (rawValue(role) == raw) return role;
  }
  return std::nullopt;
}

QString DriveRoles::title(DriveRole role) {
  switch (role) {
    case DriveRole::work:
      return QStringLiteral("工作盘");
    case DriveRole::archiveBackup:
      return QStringLiteral("归档备份盘");
    case DriveRole::unassigned:
      break;
  }
  return QStringLiteral("未指定用途");
}

double DriveSummary::connectedIndexMatchRatio() const {
  if (!localIndexHashGroups || *localIndexHashGroups < 1) return 0;
  return static_cast<double>(connectedIndexMatchGroups.value_or(0)) / static_cast<double>(*localIndexHashGroups);
}

double DriveVolume::freeRatio() const {
  if (totalBytes < 1) return 0;
  return std::clamp(static_cast<double>(freeBytes) / static_cast<double>(totalBytes), 0.0, 1.0);
}

QString DriveVolume::subtitle() const {
  if (isSavedRole()) return QStringLiteral("已保存用途");
  if (!isConnected()) return QStringLiteral("路径索引历史");
  QStringList parts;
  if (!format.isEmpty()) parts << format;
  if (!bus.isEmpty()) parts << bus;
  return parts.join(QStringLiteral(" · "));
}

bool DriveScanStatus::isFinal() const {
  return state == QLatin1String("done") || state == QLatin1String("stopped") || state == QLatin1String("error");
}

double DriveVerifyStatus::progress() const {
  if (total < 1) return 0;
  return std::min(1.0, static_cast<double>(processed) / static_cast<double>(total));
}
