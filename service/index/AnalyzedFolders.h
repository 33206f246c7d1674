#pragma once

#include <string>

namespace orvane {

// Folders outside the library that the user had analysed for bursts in this run: their photos
// may be shown as thumbnails like the library's own. The newest few are kept, resolved.
class AnalyzedFolders {
 public:
  static constexpr std::size_t kLimit = 16;
  static void add(const std::string& resolvedFolder);
  // Whether a resolved path lies inside one of them.
  static bool confines(const std::string& resolvedPath);
  static void clear();
};

}  // namespace orvane
