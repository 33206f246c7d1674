#pragma once

#include "applephotos/ApplePhotoImportJournal.h"

#include <optional>

// Keeps the import journal. A save replaces the stored journal whole or not at all;
// unreadable stored data come back as corrupted, never as an error.
class ApplePhotoImportJournalPersisting {
 public:
  virtual ~ApplePhotoImportJournalPersisting() = default;
  virtual ApplePhotoImportJournalLoadResult loadResult() const = 0;
  // Nothing on success, else the error's text.
  virtual std::optional<QString> save(const ApplePhotoImportJournal& journal) = 0;
  virtual std::optional<QString> clear() = 0;
};
