#pragma once

#include "applephotos/ApplePhotoImportCandidate.h"

#include <QString>

#include <optional>
#include <vector>

// What an import of a selection will do before it starts: files after repeats and RAW files
// are dropped, bytes to write, free space of the home volume, files already missing or
// unreadable (they stay in, and fail one by one during the import).
struct ApplePhotoImportPreflight {
  QString label;
  qint64 totalRequestedBeforeFilter = 0;
  qint64 eligibleCount = 0;
  qint64 skippedRawCount = 0;
  qint64 estimatedBytes = 0;
  qint64 unknownSizeCount = 0;
  qint64 missingFileCount = 0;
  qint64 unreadableFileCount = 0;
  std::optional<qint64> rootVolumeAvailableBytes;
  std::vector<ApplePhotoImportCandidate> candidates;

  bool operator==(const ApplePhotoImportPreflight&) const = default;

  // Binary units: "1.50 GB", "2 MB", "2 KB" (never below 1 KB).
  static QString formatBytes(qint64 bytes);

  QString estimatedSizeText() const;
  std::optional<QString> rootVolumeAvailableText() const;
  // The estimate takes 85 % or more of the home volume's free space.
  bool mayExceedRootVolume() const;
  QString spaceAdvisoryMessage() const;
  std::optional<QString> unreadableAdvisoryMessage() const;
};
