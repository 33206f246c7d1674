#pragma once

#include "applephotos/ApplePhotoGroup.h"

// The missing photos by capture month (largest first, the unknown month last) and by folder
// (largest first). Pure; both keep the list's order inside a group.
class ApplePhotoGrouping {
 public:
  static std::vector<ApplePhotoGroup> months(const std::vector<ApplePhotoItem>& items);
  static std::vector<ApplePhotoGroup> folders(const std::vector<ApplePhotoItem>& items);
  // "2023-07" → "2023年7月"; anything else unchanged.
  static QString monthTitle(const QString& key);
};
