#include "base/UserFolders.h"

#include "base/PathText.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>
#include <map>
#include <utility>

namespace orvane {

namespace {

std::string env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

bool isFolder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The entries of user-dirs.dirs: XDG_<NAME>_DIR="$HOME/…" or an absolute path, one a line.
std::map<std::string, std::string> readUserDirs(const std::string& home) {
  std::string config = env("XDG_CONFIG_HOME");
  if (config.empty() || config[0] != '/') config = home + "/.config";
  std::map<std::string, std::string> dirs;
  std::ifstream file(config + "/user-dirs.dirs");
  for (std::string line; std::getline(file, line);) {
    const size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line[start] == '#') continue;
    const size_t equals = line.find('=', start);
    if (equals == std::string::npos) continue;
    const std::string key = line.substr(start, equals - start);
    std::string value = line.substr(equals + 1);
    if (value.size() < 2 || value.front() != '"' || value.back() != '"') continue;
    value = value.substr(1, value.size() - 2);
    if (value.rfind("$HOME", 0) == 0) {
      value = home + value.substr(5);
    } else if (value.empty() || value[0] != '/') {
      continue;  // the file allows only these two forms
    }
    dirs[key] = withoutTrailingSlashes(value);
  }
  return dirs;
}

}  // namespace

std::vector<std::string> personalFolders() {
  const std::string home = withoutTrailingSlashes(env("HOME"));
  if (home.empty() || home[0] != '/') return {};
  const std::map<std::string, std::string> dirs = readUserDirs(home);
  constexpr std::array<std::pair<const char*, const char*>, 4> kFolders{{{"XDG_DESKTOP_DIR", "Desktop"},
                                                                         {"XDG_DOWNLOAD_DIR", "Downloads"},
                                                                         {"XDG_DOCUMENTS_DIR", "Documents"},
                                                                         {"XDG_PICTURES_DIR", "Pictures"}}};
  std::vector<std::string> folders;
  for (const auto& [key, fallback] : kFolders) {
    const auto it = dirs.find(key);
    const std::string folder = it != dirs.end() ? it->second : home + "/" + fallback;
    if (folder == home || !isFolder(folder)) continue;
    folders.push_back(folder);
  }
  // A folder inside another is walked with it.
  std::vector<std::string> kept;
  for (const std::string& folder : folders) {
    const bool inside = std::any_of(folders.begin(), folders.end(), [&](const std::string& other) {
      return other != folder && isUnder(folder, other);
    });
    const bool repeated = std::find(kept.begin(), kept.end(), folder) != kept.end();
    if (!inside && !repeated) kept.push_back(folder);
  }
  return kept;
}

}  // namespace orvane
