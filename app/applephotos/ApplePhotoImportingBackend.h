#pragma once

#include "applephotos/ApplePhotoImportCandidate.h"
#include "applephotos/ApplePhotoImportFailure.h"

#include <QStringList>

#include <functional>
#include <vector>

// What writing one batch gave: the files the library committed (in batch order), the index
// keys of the assets it created, and one failure per file that did not make it. A file in
// neither list was not tried (a stop was asked for) and waits for a later run.
struct ApplePhotoBatchExecutionResult {
  QStringList importedPaths;
  QStringList resourceKeys;
  std::vector<ApplePhotoImportFailure> failures;

  bool operator==(const ApplePhotoBatchExecutionResult&) const = default;
};

// Writes one batch into the system photo library. Blocks; never fails as a whole.
class ApplePhotoImportingBackend {
 public:
  // Answers true once a stop was asked for; callable from any thread.
  using CancelProbe = std::function<bool()>;
  virtual ~ApplePhotoImportingBackend() = default;
  virtual ApplePhotoBatchExecutionResult importBatch(const std::vector<ApplePhotoImportCandidate>& items,
                                                     const CancelProbe& isCancelled) = 0;
};
