#include "DesktopEntryName.h"

// GLib's headers use "signals" as a name, which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <glib.h>
#pragma pop_macro("signals")

std::optional<QString> DesktopEntryName::read(const QString& desktopFile) {
  GKeyFile* file = g_key_file_new();
  const QByteArray path = desktopFile.toUtf8();
  std::optional<QString> result;
  if (g_key_file_load_from_file(file, path.constData(), G_KEY_FILE_KEEP_TRANSLATIONS, nullptr)) {
    // GLib falls back from zh_CN to zh to the plain key itself.
    gchar* name = g_key_file_get_locale_string(file, G_KEY_FILE_DESKTOP_GROUP, G_KEY_FILE_DESKTOP_KEY_NAME, "zh_CN", nullptr);
    if (name && *name) result = QString::fromUtf8(name);
    g_free(name);
  }
  g_key_file_free(file);
  return result;
}
