#include "DuplicateExactGroup.h"

#include "DistinctFolderLabel.h"
#include "DuplicateStoragePolicy.h"

#include <algorithm>

QString DuplicateExactGroup::id() const { return keep.filePath + QLatin1Char('|') + QString::number(toDelete.size()); }

qint64 DuplicateExactGroup::protectedBackupCount() const {
  return protectedBackups ? static_cast<qint64>(protectedBackups->size()) : 0;
}

qint64 DuplicateExactGroup::keptBackupCount() const { return keptBackups ? static_cast<qint64>(keptBackups->size()) : 0; }

bool DuplicateExactGroup::holdsKeptBackup(const QString& path) const {
  return keptBackups && std::any_of(keptBackups->begin(), keptBackups->end(),
                                    [&](const DuplicatePhotoItem& item) { return item.filePath == path; });
}

qint64 DuplicateExactGroup::copyCount() const {
  return static_cast<qint64>(toDelete.size()) + protectedBackupCount() + keptBackupCount() + 1;
}

qint64 DuplicateExactGroup::reclaimableBytes() const {
  qint64 total = 0;
  for (const DuplicatePhotoItem& item : toDelete) total += item.fileSize.value_or(0);
  return total;
}

QString DuplicateExactGroup::reclaimableText() const {
  const qint64 bytes = reclaimableBytes();
  const double mb = static_cast<double>(bytes) / 1048576.0;
  if (mb >= 1024) return QString::asprintf("%.2f GB", mb / 1024.0);
  if (mb >= 0.1) return QString::asprintf("%.1f MB", mb);
  return QString::asprintf("%.0f KB", static_cast<double>(bytes) / 1024.0);
}

QString DuplicateExactGroup::distinctLocationLabel(const DuplicatePhotoItem& item) const {
  const auto folderOf = [](const QString& path) { return path.left(std::max<qsizetype>(0, path.lastIndexOf(QLatin1Char('/')))); };
  QStringList others{folderOf(keep.filePath)};
  for (const DuplicatePhotoItem& other : toDelete) others << folderOf(other.filePath);
  for (const auto* list : {&protectedBackups, &keptBackups}) {
    if (!*list) continue;
    for (const DuplicatePhotoItem& other : **list) others << folderOf(other.filePath);
  }
  return DuplicateStoragePolicy::sourceLabel(item.filePath) + QStringLiteral(" · ") +
         distinctFolderLabel(folderOf(item.filePath), others);
}
