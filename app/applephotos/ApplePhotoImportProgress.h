#pragma once

#include <QString>

#include <optional>

// Where a run stands after a batch, as its caller shows it.
struct ApplePhotoImportProgress {
  QString label;
  qint64 total = 0;
  qint64 processed = 0;
  qint64 succeeded = 0;
  qint64 failed = 0;
  qint64 pending = 0;
  qint64 indexPendingAssets = 0;
  std::optional<QString> indexSyncError;

  bool operator==(const ApplePhotoImportProgress&) const = default;
};
