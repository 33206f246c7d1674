#pragma once

#include "applephotos/ApplePhotoPendingIndexBatch.h"
#include "applephotos/ApplePhotosManifest.h"

#include <vector>

// Adds committed import batches to the library index, each batch once: a batch whose
// identifier the index remembers changes nothing, so batches may be handed over again after
// a crash or a failed save.
class ApplePhotosManifestPatcher {
 public:
  struct Outcome {
    ApplePhotosManifest updated;
    int newlyAppliedBatchCount = 0;
  };
  static Outcome apply(const std::vector<ApplePhotoPendingIndexBatch>& batches, const ApplePhotosManifest& manifest,
                       const QString& timestamp);
};
