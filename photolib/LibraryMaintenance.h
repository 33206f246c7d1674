#pragma once

#include "photolib/PhotoLibrary.h"

namespace photolib {

struct LibraryState;

// Keeps the folder and the database in step:
// repair() (at every opening) clears what change blocks that died left in staging/ and the
// asset folders they list but never committed, and empties Recently Deleted of assets
// deleted more than 30 days ago; verify() checks every file against its row and hash.
class LibraryMaintenance {
 public:
  static constexpr int kRecentlyDeletedDays = 30;

  explicit LibraryMaintenance(LibraryState& state) : state_(state) {}

  // Skipped while another process writes (its blocks are alive); returns what it removed.
  int repair();
  VerifyReport verify(bool checkHashes);

 private:
  void removeUncommitted(const QString& stagingFolder);
  int purgeRecentlyDeleted();
  void removeAssetFolder(const QString& folder);

  LibraryState& state_;
};

}  // namespace photolib
