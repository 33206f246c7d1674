#include "DesktopEntryInfo.h"

// GLib's headers use "signals" as a name, which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <glib.h>
#pragma pop_macro("signals")

namespace {

QString take(gchar* text) {
  QString result = text ? QString::fromUtf8(text) : QString();
  g_free(text);
  return result;
}

}  // namespace

std::optional<DesktopEntryInfo> DesktopEntryInfo::read(const QString& desktopFile) {
  GKeyFile* file = g_key_file_new();
  const QByteArray path = desktopFile.toUtf8();
  std::optional<DesktopEntryInfo> result;
  if (g_key_file_load_from_file(file, path.constData(), G_KEY_FILE_KEEP_TRANSLATIONS, nullptr)) {
    DesktopEntryInfo info;
    // GLib falls back from zh_CN to zh to the plain key itself.
    info.name = take(g_key_file_get_locale_string(file, G_KEY_FILE_DESKTOP_GROUP, G_KEY_FILE_DESKTOP_KEY_NAME, "zh_CN", nullptr));
    info.icon = take(g_key_file_get_string(file, G_KEY_FILE_DESKTOP_GROUP, G_KEY_FILE_DESKTOP_KEY_ICON, nullptr));
    result = std::move(info);
  }
  g_key_file_free(file);
  return result;
}
