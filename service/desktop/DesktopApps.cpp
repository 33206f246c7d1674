#include "desktop/DesktopApps.h"

#include "base/PathText.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace orvane {

namespace {

namespace fs = std::filesystem;

struct Known {
  const char* word;  // found in the desktop id
  const char* id;
  const char* abbr;
  const char* color;
};
// Photo editors and viewers a photographer is likely to have, with their own colours.
constexpr Known kKnown[] = {
    {"darktable", "darktable", "Dt", "#3D6FB4"}, {"rawtherapee", "rawtherapee", "RT", "#C0392B"},
    {"digikam", "digikam", "Dk", "#2E86C1"},     {"gimp", "gimp", "Gp", "#7D6B5D"},
    {"krita", "krita", "Kr", "#3BABFF"},         {"shotwell", "shotwell", "Sw", "#F5A623"},
    {"gthumb", "gthumb", "gT", "#6C7A89"},       {"art", "art", "AR", "#8E44AD"},
};

bool executableOnPath(const std::string& program) {
  if (program.find('/') != std::string::npos) return ::access(program.c_str(), X_OK) == 0;
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path ? path : "/usr/local/bin:/usr/bin:/bin");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    if (!dir.empty() && ::access((dir + "/" + program).c_str(), X_OK) == 0) return true;
  }
  return false;
}

// The part of a desktop id that names the program: "org.darktable.darktable" → "darktable".
std::string shortWord(const std::string& desktopId) {
  std::string id = lowerAscii(desktopId);
  if (id.size() > 8 && id.compare(id.size() - 8, 8, ".desktop") == 0) id.resize(id.size() - 8);
  const auto dot = id.rfind('.');
  std::string word = dot == std::string::npos ? id : id.substr(dot + 1);
  for (char& c : word) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return word;
}

std::string colourFor(const std::string& id) {
  std::uint32_t hash = 2166136261u;
  for (unsigned char c : id) hash = (hash ^ c) * 16777619u;
  // A muted colour of the hue the id picks.
  const double h = (hash % 360) / 60.0;
  const double c = 0.45;
  const double x = c * (1 - std::abs(std::fmod(h, 2.0) - 1));
  double r = 0, g = 0, b = 0;
  if (h < 1)
    r = c, g = x;
  else if (h < 2)
    r = x, g = c;
  else if (h < 3)
    g = c, b = x;
  else if (h < 4)
    g = x, b = c;
  else if (h < 5)
    r = x, b = c;
  else
    r = c, b = x;
  const double m = 0.3;
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02X%02X%02X", static_cast<int>((r + m) * 255), static_cast<int>((g + m) * 255),
                static_cast<int>((b + m) * 255));
  return buf;
}

std::string abbreviation(const std::string& name) {
  std::string letters;
  for (unsigned char c : name) {
    if (std::isalnum(c)) letters += static_cast<char>(c);
    if (letters.size() == 2) break;
  }
  if (letters.empty()) return "App";
  letters[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(letters[0])));
  return letters;
}

}  // namespace

std::vector<std::string> DesktopApps::applicationFolders() {
  std::vector<std::string> folders;
  const char* home = std::getenv("HOME");
  const char* dataHome = std::getenv("XDG_DATA_HOME");
  if (dataHome && dataHome[0] == '/') {
    folders.push_back(std::string(dataHome) + "/applications");
  } else if (home) {
    folders.push_back(std::string(home) + "/.local/share/applications");
  }
  const char* dataDirs = std::getenv("XDG_DATA_DIRS");
  std::istringstream dirs(dataDirs && *dataDirs ? dataDirs : "/usr/local/share:/usr/share");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    if (!dir.empty() && dir[0] == '/') folders.push_back(dir + "/applications");
  }
  return folders;
}

std::optional<DesktopApp> DesktopApps::read(const std::string& desktopFile, const std::string& desktopId) {
  std::ifstream in(desktopFile);
  if (!in) return std::nullopt;
  std::map<std::string, std::string> entry;
  bool inEntry = false;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '[') {
      inEntry = line == "[Desktop Entry]";
      continue;
    }
    const auto eq = line.find('=');
    if (!inEntry || eq == std::string::npos) continue;
    std::string key = line.substr(0, eq);
    while (!key.empty() && key.back() == ' ') key.pop_back();
    std::string value = line.substr(eq + 1);
    value.erase(0, value.find_first_not_of(' '));
    entry.emplace(key, value);  // the first of a repeated key counts
  }
  const auto get = [&](const char* key) { return entry.contains(key) ? entry.at(key) : std::string(); };
  if (get("Type") != "Application" || get("Exec").empty() || get("NoDisplay") == "true" || get("Hidden") == "true") {
    return std::nullopt;
  }
  if (const std::string tryExec = get("TryExec"); !tryExec.empty() && !executableOnPath(tryExec)) return std::nullopt;
  std::istringstream types(get("MimeType"));
  bool image = false;
  for (std::string type; std::getline(types, type, ';');) image = image || type.rfind("image/", 0) == 0;
  if (!image) return std::nullopt;

  DesktopApp app;
  app.desktopFile = desktopFile;
  app.name = get("Name[zh_CN]");
  if (app.name.empty()) app.name = get("Name[zh]");
  if (app.name.empty()) app.name = get("Name");
  if (app.name.empty()) return std::nullopt;
  const std::string lowerId = lowerAscii(desktopId);
  const Known* known = nullptr;
  for (const Known& k : kKnown) {
    if (shortWord(desktopId) == k.word || lowerId.find(std::string(k.word) + ".desktop") != std::string::npos) {
      known = &k;
      break;
    }
  }
  app.id = known ? known->id : shortWord(desktopId);
  app.abbr = known ? known->abbr : abbreviation(get("Name"));
  app.themeColor = known ? known->color : colourFor(app.id);
  return app;
}

std::vector<DesktopApp> DesktopApps::imageApplications() {
  std::set<std::string> seenIds;   // desktop ids: the first folder's entry wins
  std::set<std::string> seenApps;  // short ids, kept unique for the clients
  std::vector<DesktopApp> apps;
  for (const auto& folder : applicationFolders()) {
    std::error_code error;
    if (!fs::is_directory(folder, error)) continue;
    std::vector<fs::path> entries;
    for (auto it = fs::recursive_directory_iterator(folder, fs::directory_options::skip_permission_denied, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
      if (it->path().extension() == ".desktop") entries.push_back(it->path());
    }
    std::sort(entries.begin(), entries.end());
    for (const auto& entry : entries) {
      // A file in a subfolder has the id "sub-name.desktop".
      std::string desktopId = fs::relative(entry, folder, error).string();
      std::replace(desktopId.begin(), desktopId.end(), '/', '-');
      if (!seenIds.insert(desktopId).second) continue;
      auto app = read(entry.string(), desktopId);
      if (!app) continue;
      if (!seenApps.insert(app->id).second) {
        app->id = lowerAscii(desktopId.substr(0, desktopId.size() - 8));
        std::replace_if(
            app->id.begin(), app->id.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
        if (!seenApps.insert(app->id).second) continue;
      }
      apps.push_back(std::move(*app));
    }
  }
  std::sort(apps.begin(), apps.end(), [](const DesktopApp& a, const DesktopApp& b) { return a.name < b.name; });
  return apps;
}

}  // namespace orvane
