#pragma once

#include <optional>
#include <string>

namespace orvane {

// Opens one photo with one installed application, for the app wheel's quick applications.
// The application must be a desktop entry in an XDG applications folder that starts no
// terminal; the file an existing image or video. GIO splits the entry's Exec into arguments
// and starts the program detached, without a shell, with no descriptor of ours and without
// our own environment variables. The refusal's reason, or none once the program started.
class AppLaunch {
 public:
  static std::optional<std::string> open(const std::string& desktopFile, const std::string& filePath);
  // The entry's real path when it lies in an applications folder, else none.
  static std::optional<std::string> installedEntry(const std::string& desktopFile);
  static bool isMediaFile(const std::string& filePath);
};

}  // namespace orvane
