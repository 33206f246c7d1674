#pragma once

#include "applephotos/ApplePhotoItem.h"

#include <QString>

#include <optional>
#include <vector>

// Which grouping the group panel shows: by capture month or by folder.
enum class ApplePhotoGroupMode { Month, Folder };
QString rawValue(ApplePhotoGroupMode mode);  // "month", "folder"
std::optional<ApplePhotoGroupMode> groupModeFromRaw(const QString& raw);
QString title(ApplePhotoGroupMode mode);  // "按时间", "按文件夹"

// One month or folder of missing photos, offered for import as a whole.
struct ApplePhotoGroup {
  enum class Kind { Month, Folder };

  QString id;  // "month:2023-07", "month:unknown" or "folder:<path>"
  Kind kind = Kind::Month;
  QString title;
  QString subtitle;
  qint64 count = 0;
  qint64 totalBytes = 0;
  qint64 rawCount = 0;
  std::vector<ApplePhotoItem> items;   // in the list's order
  std::vector<ApplePhotoItem> covers;  // the first three

  bool operator==(const ApplePhotoGroup&) const = default;

  // "1.0 GB", "12 MB" or "—".
  QString sizeText() const;
};
