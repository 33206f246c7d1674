#pragma once

#include "applephotos/ApplePhotoPendingIndexBatch.h"

#include <optional>
#include <vector>

// Adds committed batches to the library index file. A batch added before changes nothing
// again, so the same batches may be handed over after any failure.
class ApplePhotoIndexPersisting {
 public:
  virtual ~ApplePhotoIndexPersisting() = default;
  // Nothing on success, else the error's text.
  virtual std::optional<QString> appendImportedBatches(const std::vector<ApplePhotoPendingIndexBatch>& batches) = 0;
};
