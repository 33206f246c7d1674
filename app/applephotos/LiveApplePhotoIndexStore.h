/*
 * Adapts the indexer to the persisting interface, turning its optional error object into an
 * optional text.
 */
#pragma once

#include "applephotos/ApplePhotoIndexPersisting.h"
#include "applephotos/PhotoLibraryIndexer.h"

// Committed batches into the library index file, through the indexer's patch.
class LiveApplePhotoIndexStore final : public ApplePhotoIndexPersisting {
 public:
  // The indexer is taken by value and lives as long as the store.
  explicit LiveApplePhotoIndexStore(PhotoLibraryIndexer indexer) : indexer_(std::move(indexer)) {}

  std::optional<QString> appendImportedBatches(const std::vector<ApplePhotoPendingIndexBatch>& batches) override {
    // No error object means the patch succeeded.
    if (auto error = indexer_.appendImportedBatches(batches)) return error->description();
    return std::nullopt;
  }

 private:
  PhotoLibraryIndexer indexer_;
};
