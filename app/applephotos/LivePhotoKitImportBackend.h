#pragma once

#include "applephotos/ApplePhotoImportingBackend.h"
#include "applephotos/PhotoLibraryIndexer.h"

#include <QDateTime>

#include <functional>

class SystemPhotoLibrary;

// Writes a batch into the system photo library: every file is checked first, the good ones
// go in one change block, and when that block fails they are tried one by one so a bad file
// costs only itself. Blocks on the library.
class LivePhotoKitImportBackend final : public ApplePhotoImportingBackend {
 public:
  using Now = std::function<QDateTime()>;
  // The failures' clock defaults to the current time in whole seconds.
  explicit LivePhotoKitImportBackend(PhotoLibraryIndexer indexer, Now now = {});

  ApplePhotoBatchExecutionResult importBatch(const std::vector<ApplePhotoImportCandidate>& items,
                                             const CancelProbe& isCancelled) override;

 private:
  PhotoLibraryIndexer indexer_;
  Now now_;
};
