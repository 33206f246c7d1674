#include "journal/Backups.h"

#include "base/SafeFiles.h"

#include <sys/stat.h>
#include <unistd.h>

namespace orvane {

std::string Backups::pathOf(const std::string& dataDir, const std::string& kind, const std::string& opId,
                            std::size_t seq) {
  return dataDir + "/backups/" + kind + "/" + opId + "/" + std::to_string(seq);
}

std::string Backups::keep(const std::string& file, const std::string& original, const std::string& backup,
                          std::optional<FileStamp>& stamp, const std::string& changed) {
  // A file with other names (the same photo linked into several folders) gets a copy: a second
  // name would share its bytes with those names, which a program may still change in place.
  struct stat st {};
  const bool linked = ::lstat(file.c_str(), &st) == 0 && st.st_nlink > 1;
  if (!linked && ::link(file.c_str(), backup.c_str()) == 0) {
    const auto now = FileStamp::of(file);
    if (!stamp || !now || !now->sameFileUnchanged(*stamp)) return changed;
    stamp = now;
    return {};
  }
  std::string error;
  return createFile(backup, original, 0600, true, error) ? std::string() : "无法备份原文件：" + error;
}

}  // namespace orvane
