#pragma once

#include <string>
#include <vector>

namespace orvane {

// The user's personal folders as the desktop names them (xdg-user-dirs): desktop, downloads,
// documents and pictures, in that order. Each is read from "user-dirs.dirs" in the
// configuration folder ($XDG_CONFIG_HOME, else ~/.config), else the usual English name under
// the home folder. A folder the file sets to the home folder itself is switched off there and
// left out, and so is one that does not exist, repeats another or lies inside another.
std::vector<std::string> personalFolders();

}  // namespace orvane
