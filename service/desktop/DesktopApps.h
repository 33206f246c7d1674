#pragma once

#include <optional>
#include <string>
#include <vector>

namespace orvane {

// An installed application that opens images, from its freedesktop desktop entry.
struct DesktopApp {
  std::string id;           // a short word: "darktable", "rawtherapee", "gimp" …
  std::string name;         // its display name, Chinese when the entry has one
  std::string abbr;         // two letters for a badge
  std::string desktopFile;  // the entry's file
  std::string themeColor;   // "#RRGGBB"
};

// The desktop entries of the XDG application folders ($XDG_DATA_HOME, then
// $XDG_DATA_DIRS), read the way menus read them: the first entry of an id wins, hidden and
// undisplayed ones and those whose TryExec is missing are left out.
class DesktopApps {
 public:
  static std::vector<std::string> applicationFolders();
  // Applications that declare an image MIME type, by name.
  static std::vector<DesktopApp> imageApplications();
  // Reads one entry; none when it is no usable application.
  static std::optional<DesktopApp> read(const std::string& desktopFile, const std::string& desktopId);
};

}  // namespace orvane
