#include "ExportFolder.h"

#include "NativeFileWatcher.h"
#include "Paths.h"
#include "ServiceHttp.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>
#include <chrono>

namespace ExportFolder {

namespace {

QString resolved(const QString& path) {
  const QString canonical = QFileInfo(path).canonicalFilePath();
  return QDir::cleanPath(canonical.isEmpty() ? path : canonical);
}

bool inside(const QString& folder, const QString& root) {
  return folder == root || folder.startsWith(root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/'));
}

}  // namespace

QString outside(const QStringList& roots, const QStringList& candidates) {
  QStringList places = candidates;
  if (places.isEmpty()) {
    places << QStandardPaths::writableLocation(QStandardPaths::DesktopLocation)
           << QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) << QDir::homePath();
  }
  QStringList library;
  for (const QString& root : roots) library << resolved(root);
  for (const QString& place : places) {
    if (place.isEmpty() || !QFileInfo(place).isDir()) continue;
    const QString folder = resolved(place);
    if (std::none_of(library.begin(), library.end(), [&](const QString& root) { return inside(folder, root); })) {
      return folder;
    }
  }
  // Under every candidate the library reads: the program's own folder, which no scan walks.
  const QString own = Paths::dataDir() + QStringLiteral("/Exports");
  QDir().mkpath(own);
  return own;
}

QCoro::Task<QString> outsideLibrary(QUrl baseUrl) {
  using namespace std::chrono_literals;
  const QUrl url = ServiceHttp::endpoint(baseUrl, QStringLiteral("api/watcher/roots"));
  const auto reply = co_await ServiceHttp::getJson<WatcherRootsResponse>(url, 5s);
  QStringList roots;
  if (reply.value) {
    for (const WatcherRootItem& item : reply.value->roots) roots << item.rootPath;
  }
  co_return outside(roots);
}

}  // namespace ExportFolder
