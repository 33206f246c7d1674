#include "journal/Backups.h"

#include "base/SafeFiles.h"

#include <unistd.h>

namespace orvane {

std::string Backups::pathOf(const std::string& dataDir, const std::string& kind, const std::string& opId,
                            std::size_t seq) {
  return dataDir + "/backups/" + kind + "/" + opId + "/" + std::to_string(seq);
}

Backups::Kept Backups::keep(const std::string& file, const std::string& original, const std::string& backup,
                            std::optional<FileStamp>& stamp, std::string& error) {
  if (::link(file.c_str(), backup.c_str()) == 0) {
    const auto linked = FileStamp::of(file);
    if (!stamp || !linked || linked->size != stamp->size || linked->mtimeNs != stamp->mtimeNs) return Kept::Changed;
    stamp = linked;
    return Kept::Kept;
  }
  return createFile(backup, original, 0600, true, error) ? Kept::Kept : Kept::Failed;
}

}  // namespace orvane
