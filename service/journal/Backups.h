#pragma once

#include "content/ContentHashes.h"
#include "index/Database.h"
#include "journal/Operations.h"

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace orvane {

// The originals an operation keeps of the files it rewrites, one per entry, never overwritten.
// A backup lives only while it can serve an undo: its entry's file stands as the operation
// wrote it. Those kept are bounded in size and age; past the bound the oldest operations lose
// theirs first, and their entries say they can no longer be undone ("expired").
class Backups {
 public:
  // At most this much, for at most this long; ORVANE_BACKUP_MAX_MB (0 or more) and
  // ORVANE_BACKUP_MAX_DAYS (1 or more) change them.
  struct Bound {
    std::uint64_t maxBytes = std::uint64_t{2048} << 20;
    std::int64_t maxAgeSeconds = std::int64_t{30} * 86400;
    static Bound fromEnvironment();
    // Why the environment's bound cannot be taken, for the service to refuse to start with
    // (a value that is no such number would otherwise be passed over, and 0 days would let go
    // of the newest write's originals at once); empty when it can.
    static std::string environmentFault();
  };

  // <dataDir>/backups/<kind>/<opId>/<seq>
  static std::string pathOf(const std::string& dataDir, const std::string& kind, const std::string& opId,
                            std::size_t seq);
  // Keeps `file`'s original (its bytes as read, `original`) at `backup` before the file is
  // replaced: a second name of the same file where the disk allows and the file has no other
  // name (no copy, nothing to sync but the folder), else a synced copy. A second name moves
  // the file's change time, so `stamp` is taken again. Empty when kept; else why not:
  // `changed` when the file changed since it was read.
  static std::string keep(const std::string& file, std::string_view original, const std::string& backup,
                          std::optional<FileStamp>& stamp, const std::string& changed);

  // Where an undo keeps the file the write made, beside its backup, until it is freed: freeing a
  // file's blocks can take milliseconds, which the undo's answer does not wait for.
  static std::string spareOf(const std::string& backup);

  // Held while a backup is read for an undo and while backups are let go, so an undo never
  // reads one half gone nor keeps an entry the bound has just expired.
  static std::unique_lock<std::recursive_mutex> hold();
  // Whether an entry's backup can still serve its undo: a file rewritten in place that stands
  // as written (or was refused once for a change, which may yet be taken back).
  static bool serves(const OperationEntry& entry);
  // Lets go of the backups of `op`'s entries that no longer serve, and of its folder once empty;
  // the files its undo set aside (spareOf) are freed on a thread of their own.
  static void release(const std::string& dataDir, const std::string& kind, const Operation& op);
  // Keeps every kind's backups within the bound: a folder of no operation on record goes, then
  // operations past the age, then the oldest until the rest fit. The newest operation keeps its
  // backups within the age whatever their size, so the last write can always be undone. A
  // running operation is never touched. Only the entries whose undo reads a backup lose it: a
  // sidecar's or the index's alone still can be undone. Files an undo set aside and a stop kept
  // from being freed go too.
  static void tidy(Database& db, const std::string& dataDir, const Bound& bound = Bound::fromEnvironment());
  // What an entry whose backup was let go to the bound says.
  static const char* expiredText();
};

}  // namespace orvane
