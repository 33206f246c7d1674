#include "FileManager.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace {
const QString kService = QStringLiteral("org.freedesktop.FileManager1");
}

void FileManager::reveal(const QStringList& paths) {
  if (paths.isEmpty()) return;
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (bus.isConnected() && bus.interface() && bus.interface()->isServiceRegistered(kService).value()) {
    QStringList uris;
    for (const QString& path : paths) uris << QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
    QDBusMessage call = QDBusMessage::createMethodCall(kService, QStringLiteral("/org/freedesktop/FileManager1"),
                                                       kService, QStringLiteral("ShowItems"));
    call << uris << QString();
    if (bus.send(call)) return;
  }
  openFolder(QFileInfo(paths.first()).absolutePath());
}

void FileManager::openFolder(const QString& path) { QDesktopServices::openUrl(QUrl::fromLocalFile(path)); }
