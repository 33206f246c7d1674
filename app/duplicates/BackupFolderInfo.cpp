#include "BackupFolderInfo.h"

#include "DuplicateStoragePolicy.h"

QString BackupFolderInfo::displayLabel() const { return label && !label->isEmpty() ? *label : name; }

QString BackupFolderInfo::locationLabel() const { return DuplicateStoragePolicy::sourceLabel(path); }

QString BackupFolderInfo::folderSizeText(qint64 bytes) {
  constexpr double kKiB = 1024.0;
  constexpr qint64 kMiB = 1048576;
  constexpr qint64 kGiB = 1073741824;
  const double b = static_cast<double>(bytes);
  if (bytes <= 0) return QStringLiteral("0 KB");
  if (bytes >= kGiB) return QString::asprintf("%.2f GB", b / static_cast<double>(kGiB));
  if (bytes >= kMiB) return QString::asprintf("%.1f MB", b / static_cast<double>(kMiB));
  return QString::asprintf("%.0f KB", b / kKiB);
}
