#include "DesktopApplications.h"

#include <QCollator>
#include <QFileInfo>
#include <QLocale>
#include <QMimeDatabase>
#include <QSet>

#include <algorithm>

// GLib's headers use "signals" as a name, which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#pragma pop_macro("signals")

namespace {

DesktopApplications::Application describe(GAppInfo* app) {
  DesktopApplications::Application result;
  if (const char* id = g_app_info_get_id(app)) result.id = QString::fromUtf8(id);
  if (const char* name = g_app_info_get_display_name(app)) result.name = QString::fromUtf8(name);
  if (G_IS_DESKTOP_APP_INFO(app)) {
    if (const char* file = g_desktop_app_info_get_filename(G_DESKTOP_APP_INFO(app))) result.desktopFile = QString::fromUtf8(file);
  }
  return result;
}

QByteArray contentType(const QString& path) {
  return QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchExtension).name().toUtf8();
}

}  // namespace

bool DesktopApplications::isMediaFile(const QString& path) {
  const QFileInfo info(path);
  if (!info.isAbsolute() || !info.isFile()) return false;
  const QMimeType type = QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchExtension);
  const auto media = [](const QString& name) { return name.startsWith(QLatin1String("image/")) || name.startsWith(QLatin1String("video/")); };
  if (media(type.name())) return true;
  const QStringList ancestors = type.allAncestors();
  return std::any_of(ancestors.begin(), ancestors.end(), media);
}

std::vector<DesktopApplications::Application> DesktopApplications::forFile(const QString& path) {
  std::vector<Application> result;
  if (!isMediaFile(path)) return result;
  // Every entry whose MimeType names the file's type or one it inherits: GIO's own index of
  // types finds nothing for entries that no mimeinfo.cache lists.
  const QMimeType type = QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchExtension);
  QSet<QString> wanted{type.name()};
  for (const QString& ancestor : type.allAncestors()) wanted.insert(ancestor);
  for (const QString& alias : type.aliases()) wanted.insert(alias);
  GList* apps = g_app_info_get_all();
  for (GList* it = apps; it; it = it->next) {
    auto* app = static_cast<GAppInfo*>(it->data);
    if (!g_app_info_should_show(app)) continue;
    const char* const* types = g_app_info_get_supported_types(app);
    bool opens = false;
    for (; types && *types && !opens; ++types) opens = wanted.contains(QString::fromUtf8(*types));
    if (opens) result.push_back(describe(app));
  }
  g_list_free_full(apps, g_object_unref);
  QCollator collator(QLocale(QLocale::Chinese, QLocale::China));
  collator.setNumericMode(true);
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  std::stable_sort(result.begin(), result.end(), [&collator](const Application& a, const Application& b) { return collator.compare(a.name, b.name) < 0; });
  return result;
}

std::optional<DesktopApplications::Application> DesktopApplications::defaultFor(const QString& path) {
  if (!isMediaFile(path)) return std::nullopt;
  GAppInfo* app = g_app_info_get_default_for_type(contentType(path).constData(), FALSE);
  if (!app) {
    // No default chosen anywhere: the first application that opens the type.
    const std::vector<Application> all = forFile(path);
    if (all.empty()) return std::nullopt;
    return all.front();
  }
  Application result = describe(app);
  g_object_unref(app);
  return result;
}

std::optional<QString> DesktopApplications::open(const QString& application, const QString& path) {
  if (!isMediaFile(path)) return QStringLiteral("不是照片或视频文件");
  const QByteArray key = application.toUtf8();
  GDesktopAppInfo* info = QFileInfo(application).isAbsolute() ? g_desktop_app_info_new_from_filename(key.constData())
                                                                : g_desktop_app_info_new(key.constData());
  if (!info) return QStringLiteral("找不到这个应用");
  GFile* file = g_file_new_for_path(path.toUtf8().constData());
  GList* files = g_list_append(nullptr, file);
  GError* error = nullptr;
  // GIO splits Exec into arguments itself and starts the program without a shell.
  const gboolean started = g_app_info_launch(G_APP_INFO(info), files, nullptr, &error);
  std::optional<QString> result;
  if (!started) result = error ? QString::fromUtf8(error->message) : QStringLiteral("应用没有启动");
  if (error) g_error_free(error);
  g_list_free(files);
  g_object_unref(file);
  g_object_unref(info);
  return result;
}
