#include "DefaultApplication.h"

// GLib's headers use "signals" as a name, which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <gio/gio.h>
#pragma pop_macro("signals")

std::optional<QString> DefaultApplication::nameFor(const QString& filePath) {
  const QByteArray name = filePath.toUtf8();
  // By the name alone: the file may be offline, and its content is not read.
  gchar* type = g_content_type_guess(name.constData(), nullptr, 0, nullptr);
  if (!type) return std::nullopt;
  GAppInfo* app = g_app_info_get_default_for_type(type, FALSE);
  g_free(type);
  if (!app) return std::nullopt;
  const char* shown = g_app_info_get_display_name(app);
  std::optional<QString> result;
  if (shown && *shown) result = QString::fromUtf8(shown);
  g_object_unref(app);
  return result;
}
