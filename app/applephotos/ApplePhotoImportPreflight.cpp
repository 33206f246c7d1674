/*
 * Turns the preflight's byte and file counts into advice for the user before an import. The space
 * advice builds on the two size texts and the threshold test; unknown figures get wording of their
 * own instead of a number.
 */
#include "ApplePhotoImportPreflight.h"

#include <QStringList>

#include <algorithm>

// The unit is chosen before rounding, so one byte less than 1 GB prints as "1024 MB".
QString ApplePhotoImportPreflight::formatBytes(qint64 bytes) {
  const double value = static_cast<double>(bytes);
  if (value / 1073741824.0 >= 1) return QString::asprintf("%.2f GB", value / 1073741824.0);
  if (value / 1048576.0 >= 1) return QString::asprintf("%.0f MB", value / 1048576.0);
  return QString::asprintf("%.0f KB", std::max(value / 1024.0, 1.0));
}

// Without this test an unknown size of 0 would read as "1 KB", the floor in formatBytes().
QString ApplePhotoImportPreflight::estimatedSizeText() const {
  return estimatedBytes > 0 ? formatBytes(estimatedBytes) : QStringLiteral("大小未知");
}

std::optional<QString> ApplePhotoImportPreflight::rootVolumeAvailableText() const {
  if (!rootVolumeAvailableBytes || *rootVolumeAvailableBytes <= 0) return std::nullopt;
  return formatBytes(*rootVolumeAvailableBytes);
}

// With 1000 bytes free the threshold is 850: an estimate of 850 warns, 849 does not. A missing or
// non-positive figure gives no warning.
bool ApplePhotoImportPreflight::mayExceedRootVolume() const {
  if (!rootVolumeAvailableBytes || *rootVolumeAvailableBytes <= 0 || estimatedBytes <= 0) return false;
  const auto threshold = static_cast<qint64>(static_cast<double>(*rootVolumeAvailableBytes) * 0.85);
  return estimatedBytes >= threshold;
}

QString ApplePhotoImportPreflight::spaceAdvisoryMessage() const {
  const auto free = rootVolumeAvailableText();
  if (!free) {
    return QStringLiteral("无法获取本机磁盘剩余空间，请确保系统相册所在卷空间充足；写入过程将以系统相册的实际校验结果为准。");
  }
  if (mayExceedRootVolume()) {
    return QStringLiteral("预计需写入约 ") + estimatedSizeText() + QStringLiteral("，当前系统盘剩余约 ") + *free +
           QStringLiteral("。若系统相册位于系统盘，空间可能不足；若系统相册位于外接硬盘，则以该外接盘剩余空间为准，可继续由系统相册实际校验。");
  }
  return QStringLiteral("预计需写入约 ") + estimatedSizeText() + QStringLiteral("（按当前筛选后原文件体积估算；系统盘当前剩余约 ") + *free +
         QStringLiteral("，若图库在外置盘以图库所在卷为准）。");
}

// Both kinds may appear, joined in one sentence; with neither there is no value and the sheet adds
// no box.
std::optional<QString> ApplePhotoImportPreflight::unreadableAdvisoryMessage() const {
  QStringList parts;
  if (missingFileCount >= 1) parts << QString::number(missingFileCount) + QStringLiteral(" 张原文件缺失或外接盘未连接");
  if (unreadableFileCount >= 1) parts << QString::number(unreadableFileCount) + QStringLiteral(" 张原文件无读取权限");
  if (parts.isEmpty()) return std::nullopt;
  return QStringLiteral("预检发现 ") + parts.join(QStringLiteral("、")) + QStringLiteral("，导入时将自动跳过并记录到失败清单。");
}
