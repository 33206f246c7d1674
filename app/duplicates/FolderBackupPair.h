#pragma once

#include "BackupFolderInfo.h"

#include <QStringList>

#include <optional>
#include <vector>

// Two folders that hold many byte-identical photos, as the service pairs them.
struct FolderBackupPair {
  QString id;
  BackupFolderInfo folderA;
  BackupFolderInfo folderB;
  std::optional<QString> suggestedTarget;  // "b" names folder B; anything else folder A
  qint64 sharedGroups = 0;
  qint64 photoCount = 0;
  qint64 redundantFiles = 0;
  qint64 reclaimableBytes = 0;
  std::optional<QStringList> previewPaths;

  template <class F>
  void fields(F& f) {
    f.required("id", id);
    f.required("folderA", folderA);
    f.required("folderB", folderB);
    f.optional("suggestedTarget", suggestedTarget);
    f.required("sharedGroups", sharedGroups);
    f.required("photoCount", photoCount);
    f.required("redundantFiles", redundantFiles);
    f.required("reclaimableBytes", reclaimableBytes);
    f.optional("previewPaths", previewPaths);
  }

  bool operator==(const FolderBackupPair&) const = default;

  bool suggestsB() const { return suggestedTarget && *suggestedTarget == QLatin1String("b"); }
  // The smaller photo count of the two folders (absent as 0), at least 1.
  qint64 smallerCount() const;
  // Shared photos over the smaller count in percent, halves away from zero, at most 100.
  qint64 overlapPercent() const;
  QString reclaimableText() const { return pairSizeText(reclaimableBytes); }

  // "%.2f GB" from 1 GiB, "%.1f MB" from 1 MiB, else "%.0f KB" (0 bytes included).
  static QString pairSizeText(qint64 bytes);
};

// The reply of the backup-pairs request.
struct FolderBackupPairsResponse {
  std::vector<FolderBackupPair> pairs;
  std::optional<qint64> totalPairs;
  std::optional<qint64> shownPairs;
  std::optional<qint64> minShared;
  std::optional<qint64> hashedPhotoCount;
  std::optional<qint64> totalPhotoCount;

  template <class F>
  void fields(F& f) {
    f.required("pairs", pairs);
    f.optional("totalPairs", totalPairs);
    f.optional("shownPairs", shownPairs);
    f.optional("minShared", minShared);
    f.optional("hashedPhotoCount", hashedPhotoCount);
    f.optional("totalPhotoCount", totalPhotoCount);
  }
};
