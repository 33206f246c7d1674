#include "PhotoAccessWatcher.h"

#include "photolib/AccessStore.h"

#include <QDir>
#include <QFileInfo>

PhotoAccessWatcher::PhotoAccessWatcher(QString accessFile, QString application, QObject* parent)
    : QObject(parent),
      accessFile_(std::move(accessFile)),
      application_(std::move(application)),
      status_(photolib::AccessStore(accessFile_).grant(application_).status) {
  // The file is replaced whole on every write, so its folder is what tells; the folder is the
  // access file's own and is made here when no answer was ever written.
  const QString folder = QFileInfo(accessFile_).absolutePath();
  if (QDir().mkpath(folder)) watcher_.addPath(folder);
  if (QFileInfo::exists(accessFile_)) watcher_.addPath(accessFile_);
  connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, &PhotoAccessWatcher::reread);
  connect(&watcher_, &QFileSystemWatcher::fileChanged, this, &PhotoAccessWatcher::reread);
}

void PhotoAccessWatcher::reread() {
  // A replaced file is no longer watched by its path.
  if (QFileInfo::exists(accessFile_) && !watcher_.files().contains(accessFile_)) watcher_.addPath(accessFile_);
  const photolib::AuthorizationStatus status = photolib::AccessStore(accessFile_).grant(application_).status;
  if (status == status_) return;
  status_ = status;
  emit statusChanged(status);
}
