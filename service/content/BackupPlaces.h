#pragma once

#include "index/Database.h"

#include <string>
#include <vector>

namespace orvane {

// The folders the user keeps deliberate backups in, whose copies a cleanup of duplicates never
// offers on its own: a card ingest's backup destination, and the volumes mounted now that the
// user gave the backup role. (A folder named as a backup is told by its name alone, see
// DuplicateFinder::inBackupFolder.)
class BackupPlaces {
 public:
  // Remembers a folder backups are written to; kind says by what ("ingest_backup").
  static void remember(Database& db, const std::string& folder, const std::string& kind);
  // Every backup folder now, sorted and without repeats.
  static std::vector<std::string> folders(Connection& db, const std::string& dataDir);
};

}  // namespace orvane
