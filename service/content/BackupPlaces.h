#pragma once

#include "index/Database.h"

#include <string>
#include <vector>

namespace orvane {

// The one judge of whether a copy lies in a backup the user keeps on purpose: a card ingest's
// backup destination, a folder a merge took in and left in place, the volumes mounted now that
// the user gave the backup role, and a folder named as a backup or a copy. A duplicate cleanup
// never keeps a copy there while a copy outside them exists, nor offers one on its own; the
// folder merge never suggests one as its target over a folder outside them.
class BackupPlaces {
 public:
  BackupPlaces() = default;
  explicit BackupPlaces(std::vector<std::string> folders);

  // Remembers a folder backups are written to; kind says by what ("ingest_backup", "merge_source").
  static void remember(Database& db, const std::string& folder, const std::string& kind);
  // The places as they stand now.
  static BackupPlaces now(Connection& db, const std::string& dataDir);

  // Whether a file or folder lies in a backup place.
  bool holds(const std::string& path) const;
  // Whether a folder of the path (a file's, or the last one of a path that ends in '/') is
  // named as a backup or a copy ("备份", "Backup", "副本" …).
  static bool namedAsBackup(const std::string& path);
  // The remembered folders and backup volumes, sorted and without repeats.
  const std::vector<std::string>& folders() const { return folders_; }

 private:
  std::vector<std::string> folders_;
};

}  // namespace orvane
