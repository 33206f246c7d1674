#pragma once

#include "photolib/ChangeSet.h"
#include "photolib/FaultPlan.h"
#include "photolib/PlatformError.h"

#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace photolib {

class FileLock;
struct LibraryState;

// One change block, all or nothing:
//   1. check access, then every source file (exists, readable, decodable, of its kind);
//   2. check the free space;
//   3. copy the sources into staging/<block>/ and sync them, listing the asset folders the
//      block will make in staging/<block>/targets;
//   4. under the library's write lock: insert the rows, move the copies into
//      originals/<H>/<UUID>/, sync the folders, commit.
// Anything failing before the commit rolls back and removes what was copied; after the
// commit nothing reports an error. A process dying half-way leaves a staging folder that
// the next opening's repair clears together with the asset folders it lists.
class ChangeTransaction {
 public:
  ChangeTransaction(LibraryState& state, const ChangeSet& changes);
  ~ChangeTransaction();

  Result<QStringList> run();

 private:
  struct Resource;
  struct Creation;

  std::optional<PlatformError> checkAccess() const;
  std::optional<PlatformError> prepare();
  std::optional<PlatformError> checkSpace() const;
  std::optional<PlatformError> stage();
  Result<QStringList> commit();
  void removeStaging();

  LibraryState& state_;
  const ChangeSet& changes_;
  FaultPlan faults_;
  std::vector<Creation> creations_;
  QString stagingFolder_;
  std::shared_ptr<FileLock> stagingLock_;
};

}  // namespace photolib
