#include "base/DesktopApplications.h"

#include "base/PathText.h"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <set>
#include <sstream>

namespace orvane {

namespace {

namespace fs = std::filesystem;

struct Known {
  const char* word;  // the last word of the desktop id
  const char* color;
};
// Photo editors and viewers a photographer is likely to have, with their own colours.
constexpr Known kKnown[] = {
    {"darktable", "#3D6FB4"}, {"rawtherapee", "#C0392B"}, {"digikam", "#2E86C1"}, {"gimp", "#7D6B5D"},
    {"krita", "#3BABFF"},     {"shotwell", "#F5A623"},    {"gthumb", "#6C7A89"},  {"art", "#8E44AD"},
};

template <class T>
struct GFree {
  void operator()(T* p) const { g_free(p); }
};
using GText = std::unique_ptr<char, GFree<char>>;
struct Unref {
  void operator()(void* p) const { g_object_unref(p); }
};
using AppRef = std::unique_ptr<GDesktopAppInfo, Unref>;

// "org.darktable.darktable" → "darktable".
std::string lastWord(const std::string& id) {
  const std::string lower = lowerAscii(id);
  const auto dot = lower.rfind('.');
  return dot == std::string::npos ? lower : lower.substr(dot + 1);
}

std::string colourFor(const std::string& id) {
  for (const Known& k : kKnown) {
    if (lastWord(id) == k.word) return k.color;
  }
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
  if (!g_utf8_validate(name.c_str(), -1, nullptr)) return name.substr(0, 2);
  if (g_utf8_strlen(name.c_str(), -1) < 4) return name;
  const char* end = g_utf8_offset_to_pointer(name.c_str(), 2);
  return std::string(name.c_str(), end);
}

std::string entryString(GDesktopAppInfo* info, const char* key) {
  GText value(g_desktop_app_info_get_string(info, key));
  return value ? std::string(value.get()) : std::string();
}

std::string chineseName(const std::string& entryPath, GAppInfo* info) {
  GKeyFile* file = g_key_file_new();
  std::string name;
  if (g_key_file_load_from_file(file, entryPath.c_str(), G_KEY_FILE_KEEP_TRANSLATIONS, nullptr)) {
    GText value(g_key_file_get_locale_string(file, G_KEY_FILE_DESKTOP_GROUP, G_KEY_FILE_DESKTOP_KEY_NAME, "zh_CN",
                                             nullptr));
    if (value) name = value.get();
  }
  g_key_file_free(file);
  if (name.empty() && g_app_info_get_name(info)) name = g_app_info_get_name(info);
  return name;
}

std::string contentTypeOf(const std::string& path) {
  // By the name alone: the file's content is not ours to sniff here.
  GText type(g_content_type_guess(path.c_str(), nullptr, 0, nullptr));
  if (!type) return {};
  GText mime(g_content_type_get_mime_type(type.get()));
  return mime ? std::string(mime.get()) : std::string();
}

bool opensImages(GAppInfo* info) {
  const char* const* types = g_app_info_get_supported_types(info);
  for (; types && *types; ++types) {
    if (std::string_view(*types).starts_with("image/")) return true;
  }
  return false;
}

bool byName(const DesktopApplication& a, const DesktopApplication& b) {
  GText left(g_utf8_casefold(a.name.c_str(), -1));
  GText right(g_utf8_casefold(b.name.c_str(), -1));
  const int order = g_utf8_collate(left.get(), right.get());
  return order != 0 ? order < 0 : a.id < b.id;
}

// The listable applications of a GIO list (which it frees), the default one first: those that
// can start, less the desktop ids in `removed`.
std::vector<DesktopApplication> collect(GList* list, GAppInfo* preferred, bool (*keep)(GAppInfo*),
                                        const std::set<std::string>& removed = {}) {
  std::vector<DesktopApplication> apps;
  std::optional<DesktopApplication> first;
  const char* preferredId = preferred ? g_app_info_get_id(preferred) : nullptr;
  for (GList* item = list; item; item = item->next) {
    GAppInfo* info = G_APP_INFO(item->data);
    if (!G_IS_DESKTOP_APP_INFO(info) || !g_app_info_should_show(info) || (keep && !keep(info))) continue;
    if (g_desktop_app_info_get_boolean(G_DESKTOP_APP_INFO(info), "Terminal")) continue;
    if (g_app_info_get_id(info) && removed.contains(g_app_info_get_id(info))) continue;
    const char* filename = g_desktop_app_info_get_filename(G_DESKTOP_APP_INFO(info));
    if (!filename) continue;
    auto app = DesktopApplications::installed(filename);
    // An entry whose command we would always refuse is no choice to offer.
    if (!app || !DesktopApplications::launchable(app->entryPath)) continue;
    if (preferredId && g_app_info_get_id(info) && std::string_view(preferredId) == g_app_info_get_id(info)) {
      first = std::move(app);
    } else {
      apps.push_back(std::move(*app));
    }
  }
  g_list_free_full(list, g_object_unref);
  std::sort(apps.begin(), apps.end(), byName);
  if (first) apps.insert(apps.begin(), std::move(*first));
  return apps;
}

bool under(const std::string& path, const std::string& folder) {
  return path.size() > folder.size() + 1 && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}

// One Exec argument and whether it was quoted.
struct Token {
  std::string text;
  bool quoted = false;
};

// Splits an Exec value by the desktop-entry quoting rules; none when a quote is left open.
std::optional<std::vector<Token>> tokens(const std::string& exec) {
  std::vector<Token> out;
  std::optional<Token> current;
  bool inQuotes = false;
  for (std::size_t i = 0; i < exec.size(); ++i) {
    const char c = exec[i];
    if (inQuotes) {
      if (c == '"') {
        inQuotes = false;
      } else if (c == '\\' && i + 1 < exec.size() && std::string_view("\"`$\\").find(exec[i + 1]) != std::string_view::npos) {
        current->text += exec[++i];
      } else {
        current->text += c;
      }
    } else if (c == ' ' || c == '\t') {
      if (current) out.push_back(std::move(*current));
      current.reset();
    } else {
      if (!current) current = Token{};
      if (c == '"') {
        inQuotes = true;
        current->quoted = true;
      } else {
        current->text += c;
      }
    }
  }
  if (inQuotes) return std::nullopt;
  if (current) out.push_back(std::move(*current));
  return out;
}

std::vector<std::string> expand(const std::string& exec, const std::string& entryPath, const std::string& name,
                                const std::string& icon, const std::string& filePath) {
  const auto split = tokens(exec);
  if (!split || split->empty()) return {};
  GText uri(g_filename_to_uri(filePath.c_str(), nullptr, nullptr));
  if (!uri) return {};
  std::vector<std::string> argv;
  bool fileGiven = false;
  for (const Token& token : *split) {
    const std::string& t = token.text;
    if (!token.quoted && t.size() == 2 && t[0] == '%') {
      switch (t[1]) {
        case 'f':
        case 'F':
          if (!fileGiven) argv.push_back(filePath);
          fileGiven = true;
          continue;
        case 'u':
        case 'U':
          if (!fileGiven) argv.push_back(uri.get());
          fileGiven = true;
          continue;
        case 'i':
          if (!icon.empty()) {
            argv.push_back("--icon");
            argv.push_back(icon);
          }
          continue;
        case 'd':
        case 'D':
        case 'n':
        case 'N':
        case 'v':
        case 'm':
          continue;  // deprecated: dropped
        default:
          break;
      }
    }
    std::string arg;
    for (std::size_t i = 0; i < t.size(); ++i) {
      if (t[i] != '%') {
        arg += t[i];
        continue;
      }
      if (i + 1 == t.size()) return {};
      switch (t[++i]) {
        case '%': arg += '%'; break;
        case 'c': arg += name; break;
        case 'k': arg += entryPath; break;
        case 'd': case 'D': case 'n': case 'N': case 'v': case 'm': break;
        // A file code inside a longer or quoted argument would make the path part of
        // another program's text (a shell's, say): the entry is refused.
        default: return {};
      }
    }
    argv.push_back(std::move(arg));
  }
  if (argv.empty() || argv.front().empty()) return {};
  if (!fileGiven) argv.push_back(filePath);
  return argv;
}

void ownSession(gpointer) { ::setsid(); }

// The mimeapps.list files, the one that counts most first: the user's configuration, the
// system's, then the application folders (the desktop's own list before the common one).
std::vector<std::string> mimeappsLists() {
  std::vector<std::string> desktops;
  if (const char* current = g_getenv("XDG_CURRENT_DESKTOP")) {
    std::stringstream names(current);
    for (std::string name; std::getline(names, name, ':');) {
      if (!name.empty()) desktops.push_back(lowerAscii(name));
    }
  }
  std::vector<std::string> folders{g_get_user_config_dir()};
  for (const char* const* dir = g_get_system_config_dirs(); dir && *dir; ++dir) folders.emplace_back(*dir);
  for (const std::string& folder : DesktopApplications::applicationFolders()) folders.push_back(folder);
  std::vector<std::string> files;
  for (const std::string& folder : folders) {
    for (const std::string& desktop : desktops) files.push_back(folder + "/" + desktop + "-mimeapps.list");
    files.push_back(folder + "/mimeapps.list");
  }
  return files;
}

// The desktop ids a mimeapps.list takes away from the type (or a type it is a kind of), unless
// a list that counts more gives them back; within one list the removal stands.
std::set<std::string> removedAssociations(const std::string& type) {
  std::set<std::string> removed, added;
  const auto listed = [&](GKeyFile* file, const char* group) {
    std::vector<std::string> ids;
    gsize count = 0;
    char** keys = g_key_file_get_keys(file, group, &count, nullptr);
    for (gsize i = 0; keys && i < count; ++i) {
      if (type != keys[i] && !g_content_type_is_a(type.c_str(), keys[i])) continue;
      char** values = g_key_file_get_string_list(file, group, keys[i], nullptr, nullptr);
      for (char** value = values; value && *value; ++value) {
        if (**value) ids.emplace_back(*value);
      }
      g_strfreev(values);
    }
    g_strfreev(keys);
    return ids;
  };
  for (const std::string& path : mimeappsLists()) {
    GKeyFile* file = g_key_file_new();
    if (g_key_file_load_from_file(file, path.c_str(), G_KEY_FILE_NONE, nullptr)) {
      for (std::string& id : listed(file, "Removed Associations")) {
        if (!added.contains(id)) removed.insert(std::move(id));
      }
      for (std::string& id : listed(file, "Added Associations")) {
        if (!removed.contains(id)) added.insert(std::move(id));
      }
    }
    g_key_file_free(file);
  }
  return removed;
}

}  // namespace

std::vector<std::string> DesktopApplications::applicationFolders() {
  std::vector<std::string> folders;
  folders.push_back(std::string(g_get_user_data_dir()) + "/applications");
  for (const char* const* dir = g_get_system_data_dirs(); dir && *dir; ++dir) {
    if (**dir == '/') folders.push_back(std::string(*dir) + "/applications");
  }
  return folders;
}

std::optional<DesktopApplication> DesktopApplications::describe(void* appInfo) {
  auto* info = static_cast<GDesktopAppInfo*>(appInfo);
  const char* filename = g_desktop_app_info_get_filename(info);
  if (!filename) return std::nullopt;
  DesktopApplication app;
  app.entryPath = fs::path(filename).lexically_normal().string();
  app.desktopId = g_app_info_get_id(G_APP_INFO(info)) ? g_app_info_get_id(G_APP_INFO(info)) : fs::path(filename).filename().string();
  app.id = app.desktopId.ends_with(".desktop") ? app.desktopId.substr(0, app.desktopId.size() - 8) : app.desktopId;
  app.name = chineseName(app.entryPath, G_APP_INFO(info));
  if (app.name.empty()) app.name = app.id;
  app.abbr = abbreviation(app.name);
  app.themeColor = colourFor(app.id);
  app.icon = entryString(info, "Icon");
  return app;
}

std::optional<DesktopApplication> DesktopApplications::installed(const std::string& entryPath) {
  if (entryPath.empty() || entryPath[0] != '/' || !entryPath.ends_with(".desktop")) return std::nullopt;
  const std::string path = fs::path(entryPath).lexically_normal().string();
  std::error_code error;
  const fs::path real = fs::canonical(path, error);
  if (error || !fs::is_regular_file(real, error)) return std::nullopt;
  std::string desktopId;
  bool realInside = false;
  for (const std::string& folder : applicationFolders()) {
    const std::string lexical = fs::path(folder).lexically_normal().string();
    if (desktopId.empty() && under(path, lexical)) {
      desktopId = path.substr(lexical.size() + 1);
      std::replace(desktopId.begin(), desktopId.end(), '/', '-');
    }
    const fs::path realFolder = fs::canonical(folder, error);
    if (!error && under(real.string(), realFolder.string())) realInside = true;
  }
  // Both the path as named and where it leads must be an application folder's: a link there
  // to a file in Downloads is no installed application.
  if (desktopId.empty() || !realInside) return std::nullopt;

  AppRef info(g_desktop_app_info_new_from_filename(path.c_str()));
  if (!info || g_desktop_app_info_get_is_hidden(info.get()) || g_desktop_app_info_get_boolean(info.get(), "Terminal") ||
      entryString(info.get(), "Exec").empty()) {
    return std::nullopt;
  }
  auto app = describe(info.get());
  if (!app) return std::nullopt;
  app->entryPath = path;
  app->desktopId = desktopId;
  app->id = desktopId.substr(0, desktopId.size() - 8);
  app->themeColor = colourFor(app->id);
  return app;
}

std::vector<DesktopApplication> DesktopApplications::imageApplications() {
  std::unique_ptr<GAppInfo, Unref> preferred(g_app_info_get_default_for_type("image/jpeg", FALSE));
  return collect(g_app_info_get_all(), preferred.get(), opensImages);
}

std::vector<DesktopApplication> DesktopApplications::applicationsFor(const std::string& filePath) {
  const std::string type = contentTypeOf(filePath);
  if (type.empty()) return {};
  std::unique_ptr<GAppInfo, Unref> preferred(g_app_info_get_default_for_type(type.c_str(), FALSE));
  // The associations of mimeapps.list, and every entry whose MimeType names the type or a
  // parent of it: GIO's own lookup misses entries of folders without a MIME cache. Those
  // come back past the lists' removals, which are therefore applied to all of them.
  GList* apps = g_app_info_get_all_for_type(type.c_str());
  GList* all = g_app_info_get_all();
  for (GList* item = all; item; item = item->next) {
    GAppInfo* info = G_APP_INFO(item->data);
    bool opens = false;
    for (const char* const* t = g_app_info_get_supported_types(info); !opens && t && *t; ++t) {
      opens = g_content_type_is_a(type.c_str(), *t);
    }
    const bool listed = g_list_find_custom(apps, info, [](gconstpointer a, gconstpointer b) {
                          return g_app_info_equal(G_APP_INFO(a), G_APP_INFO(b)) ? 0 : 1;
                        }) != nullptr;
    if (opens && !listed) apps = g_list_append(apps, g_object_ref(info));
  }
  g_list_free_full(all, g_object_unref);
  return collect(apps, preferred.get(), nullptr, removedAssociations(type));
}

std::optional<DesktopApplication> DesktopApplications::defaultFor(const std::string& filePath) {
  const std::string type = contentTypeOf(filePath);
  if (type.empty()) return std::nullopt;
  std::unique_ptr<GAppInfo, Unref> info(g_app_info_get_default_for_type(type.c_str(), FALSE));
  if (info && G_IS_DESKTOP_APP_INFO(info.get())) {
    if (const char* filename = g_desktop_app_info_get_filename(G_DESKTOP_APP_INFO(info.get()))) {
      auto app = installed(filename);
      if (app && launchable(app->entryPath)) return app;
    }
  }
  // Where neither a mimeapps.list nor a MIME cache names one, the first application that
  // declares the type.
  std::vector<DesktopApplication> handlers = applicationsFor(filePath);
  if (handlers.empty()) return std::nullopt;
  return std::move(handlers.front());
}

bool DesktopApplications::isMediaFile(const std::string& path) {
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  const std::string type = contentTypeOf(path);
  return type.starts_with("image/") || type.starts_with("video/");
}

bool DesktopApplications::launchable(const std::string& entryPath) { return !command(entryPath, "/").empty(); }

std::vector<std::string> DesktopApplications::command(const std::string& entryPath, const std::string& filePath) {
  const auto app = installed(entryPath);
  if (!app || filePath.empty() || filePath[0] != '/') return {};
  AppRef info(g_desktop_app_info_new_from_filename(app->entryPath.c_str()));
  if (!info) return {};
  return expand(entryString(info.get(), "Exec"), app->entryPath, app->name, app->icon, filePath);
}

LaunchOutcome DesktopApplications::launch(const std::string& entryPath, const std::string& filePath) {
  const auto app = installed(entryPath);
  if (!app) return {false, "这不是已安装的应用"};
  const std::vector<std::string> argv = command(entryPath, filePath);
  if (argv.empty()) return {false, "应用的启动命令无法安全执行"};

  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  // Our own variables would confuse the program: a foreign PYTHONPATH breaks a Python viewer.
  gchar** env = g_get_environ();
  for (const char* name : {"PYTHONPATH", "PYTHONNOUSERSITE", "PYTHONUNBUFFERED", "PYTHONDONTWRITEBYTECODE"}) {
    env = g_environ_unsetenv(env, name);
  }
  std::vector<std::string> ours;
  for (gchar** e = env; *e; ++e) {
    if (std::string_view(*e).starts_with("ORVANE_")) ours.emplace_back(*e, std::strchr(*e, '=') - *e);
  }
  for (const std::string& name : ours) env = g_environ_unsetenv(env, name.c_str());

  // Without DO_NOT_REAP_CHILD GLib forks twice, so the program is nobody's zombie, and it
  // closes every descriptor beyond stderr; it reports a failed exec as an error.
  GError* error = nullptr;
  const gboolean started = g_spawn_async(g_get_home_dir(), args.data(), env, G_SPAWN_SEARCH_PATH, ownSession, nullptr,
                                         nullptr, &error);
  g_strfreev(env);
  LaunchOutcome outcome{started != FALSE, {}};
  if (error) {
    // GLib's own words follow the service's locale; the user gets ours.
    std::cerr << "orvane-core: cannot start " << argv.front() << ": " << error->message << std::endl;
    outcome.error = error->domain == G_SPAWN_ERROR && error->code == G_SPAWN_ERROR_NOENT
                        ? "找不到这个应用的程序文件，可能已被卸载。"
                        : "无法启动这个应用。";
    g_error_free(error);
  }
  return outcome;
}

}  // namespace orvane
