/*
 * Works out paths from environment variables and Qt's standard folders, afresh on each call and
 * without checking that anything exists there.
 */
#include "LibraryLocation.h"

#include <QDir>
#include <QStandardPaths>

namespace photolib {

namespace {

QString absoluteFromEnvironment(const char* name) {
  const QString value = qEnvironmentVariable(name);
  // A relative path counts as unset, so the result does not depend on the working directory:
  // "photos" gives nothing, "/a/../b/" gives "/b".
  return QDir::isAbsolutePath(value) ? QDir::cleanPath(value) : QString();
}

}  // namespace

QString LibraryLocation::libraryPath() {
  const QString overridden = absoluteFromEnvironment(kLibraryVariable);
  if (!overridden.isEmpty()) return overridden;
  // The XDG pictures folder (user-dirs.dirs), else ~/Pictures.
  QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
  if (pictures.isEmpty()) pictures = QDir::homePath() + QStringLiteral("/Pictures");
  return QDir::cleanPath(pictures) + QStringLiteral("/Photos Library.photoslibrary");
}

QString LibraryLocation::accessFile() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
         QStringLiteral("/orvane-photolib/access.json");
}

QString LibraryLocation::faultFile() { return absoluteFromEnvironment(kFaultsVariable); }

}  // namespace photolib
