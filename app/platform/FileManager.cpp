#include "FileManager.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace {
const QString kService = QStringLiteral("org.freedesktop.FileManager1");
// Starting a file manager through the bus may take a few seconds on a cold desktop.
constexpr int kShowItemsTimeoutMs = 10'000;
}  // namespace

void FileManager::reveal(const QStringList& paths, Done done) {
  reveal(paths, QDBusConnection::sessionBus(), &FileManager::openFolder, std::move(done));
}

void FileManager::reveal(const QStringList& paths, QDBusConnection bus, FolderOpener openFolder, Done done) {
  if (paths.isEmpty()) return;
  const QString folder = QFileInfo(paths.first()).absolutePath();
  const auto fallBack = [folder, openFolder, done] {
    const bool opened = openFolder && openFolder(folder);
    if (done) done(opened);
  };
  if (!bus.isConnected()) {
    fallBack();
    return;
  }
  QStringList uris;
  for (const QString& path : paths) uris << QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
  // Called whether or not the name is taken: the service is bus-activatable.
  QDBusMessage call = QDBusMessage::createMethodCall(kService, QStringLiteral("/org/freedesktop/FileManager1"), kService,
                                                     QStringLiteral("ShowItems"));
  call << uris << QString();
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, kShowItemsTimeoutMs));
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [watcher, fallBack, done] {
    watcher->deleteLater();
    if (watcher->isError()) {
      fallBack();
    } else if (done) {
      done(true);
    }
  });
}

bool FileManager::openFolder(const QString& path) { return QDesktopServices::openUrl(QUrl::fromLocalFile(path)); }
