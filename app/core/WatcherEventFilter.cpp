#include "WatcherEventFilter.h"

#include "Paths.h"

#include "photolib/LibraryLocation.h"

#include <QDir>
#include <QFileInfo>

#include <unistd.h>

namespace {

QString folderFragment(const QString& folder) { return QDir::cleanPath(folder).toLower() + QLatin1Char('/'); }

}  // namespace

WatcherEventFilter::WatcherEventFilter(QStringList excludedFragments) : fragments_(std::move(excludedFragments)) {}

WatcherEventFilter WatcherEventFilter::standard() {
  QStringList fragments{
      QStringLiteral("/.trash/"),
      QStringLiteral("/.fseventsd/"),
      QStringLiteral("/.spotlight-v100/"),
      QStringLiteral("/library/caches/"),
      QStringLiteral("/library/containers/"),
      QStringLiteral("/library/developer/"),
      QStringLiteral("/library/application support/orvane/"),
      QStringLiteral("/orvane_backups/"),
      QStringLiteral("/.git/"),
      QStringLiteral("/node_modules/"),
      QStringLiteral("/deriveddata/"),
      QStringLiteral(".photoslibrary/"),
  };
  // Files moved to the Trash (by this program too) must not come back as new photos:
  // per-volume ".Trash-<uid>" folders and the home Trash.
  fragments << QStringLiteral("/.trash-%1/").arg(::getuid()) << QStringLiteral("/.local/share/trash/")
            << folderFragment(QFileInfo(Paths::dataDir()).path() + QStringLiteral("/Trash"));
  // The program's own files (snapshot, thumbnails, logs, the service's index) change all the time.
  fragments << folderFragment(Paths::dataDir()) << folderFragment(Paths::logDir())
            << folderFragment(Paths::cacheDir()) << folderFragment(Paths::serviceDataDir());
  // The system photo library, also where it was moved away from its package name.
  fragments << folderFragment(photolib::LibraryLocation::libraryPath());
  fragments.removeDuplicates();
  return WatcherEventFilter(std::move(fragments));
}

bool WatcherEventFilter::ignores(const QString& path) const {
  const QString lower = path.toLower();
  for (const QString& fragment : fragments_) {
    if (lower.contains(fragment)) return true;
  }
  const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
  const QString name = path.mid(slash + 1);
  if (name.isEmpty()) return false;
  return name.startsWith(QLatin1String("._")) || name == QLatin1String(".DS_Store") ||
         name.endsWith(QLatin1String(".tmp")) || name.contains(QLatin1String("_exiftool_tmp")) ||
         name.startsWith(QLatin1Char('.'));
}
