#include "desktop/AppLaunch.h"

#include "desktop/DesktopApps.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

// GLib's headers use "signals" as a name in places.
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

namespace orvane {

namespace {

namespace fs = std::filesystem;

std::optional<std::string> realPath(const std::string& path) {
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (!resolved) return std::nullopt;
  std::string result(resolved);
  std::free(resolved);
  return result;
}

// What the service's own process carries and a launched program must not inherit.
constexpr const char* kOwnVariables[] = {"PYTHONPATH", "PYTHONHOME", "PYTHONNOUSERSITE", "PYTHONUNBUFFERED",
                                         "PYTHONDONTWRITEBYTECODE", "ORVANE_HOST", "ORVANE_PORT"};

}  // namespace

std::optional<std::string> AppLaunch::installedEntry(const std::string& desktopFile) {
  if (fs::path(desktopFile).extension() != ".desktop") return std::nullopt;
  const auto entry = realPath(desktopFile);
  if (!entry) return std::nullopt;
  for (const std::string& folder : DesktopApps::applicationFolders()) {
    const auto root = realPath(folder);
    if (!root) continue;
    const std::string prefix = *root + "/";
    if (entry->compare(0, prefix.size(), prefix) == 0) return entry;
  }
  return std::nullopt;
}

bool AppLaunch::isMediaFile(const std::string& filePath) {
  struct stat info {};
  if (filePath.empty() || filePath[0] != '/' || ::stat(filePath.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  // By the name, as the desktop's openers pick a handler.
  gchar* type = g_content_type_guess(filePath.c_str(), nullptr, 0, nullptr);
  gchar* mime = type ? g_content_type_get_mime_type(type) : nullptr;
  const std::string name = mime ? mime : "";
  g_free(mime);
  g_free(type);
  return name.rfind("image/", 0) == 0 || name.rfind("video/", 0) == 0;
}

std::optional<std::string> AppLaunch::open(const std::string& desktopFile, const std::string& filePath) {
  const auto entry = installedEntry(desktopFile);
  if (!entry) return "not an installed application";
  const auto file = realPath(filePath);
  if (!file || !isMediaFile(*file)) return "not a photo or video file";
  GDesktopAppInfo* app = g_desktop_app_info_new_from_filename(entry->c_str());
  if (!app) return "not an application entry";
  std::optional<std::string> refusal;
  if (g_desktop_app_info_get_boolean(app, "Terminal")) refusal = "applications that run in a terminal are not started";
  if (!refusal) {
    GAppLaunchContext* context = g_app_launch_context_new();
    for (const char* variable : kOwnVariables) g_app_launch_context_unsetenv(context, variable);
    gchar* uri = g_filename_to_uri(file->c_str(), nullptr, nullptr);
    GList* uris = g_list_append(nullptr, uri);
    GError* error = nullptr;
    // Without DO_NOT_REAP_CHILD GLib starts the program through an intermediate child, so it
    // is nobody's child here; descriptors beyond the standard three are closed in it.
    const gboolean started = g_desktop_app_info_launch_uris_as_manager(app, uris, context, G_SPAWN_SEARCH_PATH, nullptr,
                                                                       nullptr, nullptr, nullptr, &error);
    if (!started) refusal = error ? error->message : "the application did not start";
    if (error) g_error_free(error);
    g_list_free(uris);
    g_free(uri);
    g_object_unref(context);
  }
  g_object_unref(app);
  return refusal;
}

}  // namespace orvane
