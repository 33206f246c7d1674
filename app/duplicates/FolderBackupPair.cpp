#include "FolderBackupPair.h"

#include <algorithm>
#include <cmath>

qint64 FolderBackupPair::smallerCount() const {
  return std::max<qint64>(1, std::min(folderA.countValue(), folderB.countValue()));
}

qint64 FolderBackupPair::overlapPercent() const {
  const double percent = static_cast<double>(sharedGroups) / static_cast<double>(smallerCount()) * 100.0;
  return std::min<qint64>(100, static_cast<qint64>(std::round(percent)));
}

QString FolderBackupPair::pairSizeText(qint64 bytes) {
  constexpr qint64 kMiB = 1048576;
  constexpr qint64 kGiB = 1073741824;
  const double b = static_cast<double>(bytes);
  if (bytes >= kGiB) return QString::asprintf("%.2f GB", b / static_cast<double>(kGiB));
  if (bytes < kMiB) return QString::asprintf("%.0f KB", b / 1024.0);
  return QString::asprintf("%.1f MB", b / static_cast<double>(kMiB));
}
