#pragma once

#include "content/ContentHashes.h"

#include <cstddef>
#include <optional>
#include <string>

namespace orvane {

// The originals an operation keeps of the files it rewrites, one per entry, never overwritten.
class Backups {
 public:
  // <dataDir>/backups/<kind>/<opId>/<seq>
  static std::string pathOf(const std::string& dataDir, const std::string& kind, const std::string& opId,
                            std::size_t seq);
  // Keeps `file`'s original (its bytes as read, `original`) at `backup` before the file is
  // replaced: a second name of the same file where the disk allows and the file has no other
  // name (no copy, nothing to sync but the folder), else a synced copy. A second name moves
  // the file's change time, so `stamp` is taken again. Empty when kept; else why not:
  // `changed` when the file changed since it was read.
  static std::string keep(const std::string& file, const std::string& original, const std::string& backup,
                          std::optional<FileStamp>& stamp, const std::string& changed);
};

}  // namespace orvane
