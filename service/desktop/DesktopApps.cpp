#include "desktop/DesktopApps.h"

#include "base/PathText.h"

#include <sys/stat.h>
#include <unistd.h>

#include <glib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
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
  // GLib's key-file parser reads the entry: groups, escapes, localized keys and booleans.
  GKeyFile* file = g_key_file_new();
  const bool loaded = g_key_file_load_from_file(file, desktopFile.c_str(), G_KEY_FILE_KEEP_TRANSLATIONS, nullptr);
  const auto text = [file](const char* key, const char* locale = nullptr) {
    gchar* value = locale ? g_key_file_get_locale_string(file, G_KEY_FILE_DESKTOP_GROUP, key, locale, nullptr)
                          : g_key_file_get_string(file, G_KEY_FILE_DESKTOP_GROUP, key, nullptr);
    std::string result = value ? value : "";
    g_free(value);
    return result;
  };
  const auto flag = [file](const char* key) { return g_key_file_get_boolean(file, G_KEY_FILE_DESKTOP_GROUP, key, nullptr) == TRUE; };
  std::vector<std::string> types;
  gchar** list = loaded ? g_key_file_get_string_list(file, G_KEY_FILE_DESKTOP_GROUP, G_KEY_FILE_DESKTOP_KEY_MIME_TYPE, nullptr, nullptr) : nullptr;
  for (gchar** it = list; it && *it; ++it) types.emplace_back(*it);
  g_strfreev(list);
  const std::string type = loaded ? text(G_KEY_FILE_DESKTOP_KEY_TYPE) : "";
  const std::string exec = loaded ? text(G_KEY_FILE_DESKTOP_KEY_EXEC) : "";
  const std::string tryExec = loaded ? text(G_KEY_FILE_DESKTOP_KEY_TRY_EXEC) : "";
  const bool hidden = loaded && (flag(G_KEY_FILE_DESKTOP_KEY_NO_DISPLAY) || flag(G_KEY_FILE_DESKTOP_KEY_HIDDEN));
  // Name[zh_CN], else Name[zh], else Name.
  const std::string localName = loaded ? text(G_KEY_FILE_DESKTOP_KEY_NAME, "zh_CN") : "";
  const std::string plainName = loaded ? text(G_KEY_FILE_DESKTOP_KEY_NAME) : "";
  g_key_file_free(file);
  if (!loaded || type != "Application" || exec.empty() || hidden) return std::nullopt;
  if (!tryExec.empty() && !executableOnPath(tryExec)) return std::nullopt;
  const bool image = std::any_of(types.begin(), types.end(), [](const std::string& t) { return t.rfind("image/", 0) == 0; });
  if (!image) return std::nullopt;

  DesktopApp app;
  app.desktopFile = desktopFile;
  app.name = localName;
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
  app.abbr = known ? known->abbr : abbreviation(plainName);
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
