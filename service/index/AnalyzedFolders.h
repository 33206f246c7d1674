#pragma once

#include <string>
#include <vector>

namespace orvane {

// The photos of folders outside the library that the user had analysed for bursts in this run:
// these very files (not the rest of their folders) may be shown and moved to the Trash like the
// library's own. The newest few folders are kept, their paths resolved.
class AnalyzedFolders {
 public:
  static constexpr std::size_t kLimit = 16;
  static void add(const std::string& resolvedFolder, std::vector<std::string> photos);
  // Whether a resolved path is one of those photos.
  static bool holds(const std::string& resolvedPath);
  static void clear();
};

}  // namespace orvane
