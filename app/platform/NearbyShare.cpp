#include "NearbyShare.h"

#include <QProcess>
#include <QStandardPaths>

namespace {

// The first reachable device KDE Connect knows, or none.
QString firstKdeConnectDevice(const QString& program) {
  QProcess list;
  list.start(program, {QStringLiteral("--list-available"), QStringLiteral("--id-only")});
  if (!list.waitForFinished(3000) || list.exitCode() != 0) {
    list.kill();
    return {};
  }
  return QString::fromUtf8(list.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts).value(0).trimmed();
}

}  // namespace

std::optional<QStringList> NearbyShare::command(const QString& path) {
  // The Bluetooth senders show their own choice of device.
  if (const QString gnome = QStandardPaths::findExecutable(QStringLiteral("bluetooth-sendto")); !gnome.isEmpty()) {
    return QStringList{gnome, path};
  }
  if (const QString kde = QStandardPaths::findExecutable(QStringLiteral("bluedevil-sendfile")); !kde.isEmpty()) {
    return QStringList{kde, QStringLiteral("-f"), path};
  }
  if (const QString connect = QStandardPaths::findExecutable(QStringLiteral("kdeconnect-cli")); !connect.isEmpty()) {
    const QString device = firstKdeConnectDevice(connect);
    if (!device.isEmpty()) return QStringList{connect, QStringLiteral("--share"), path, QStringLiteral("--device"), device};
  }
  return std::nullopt;
}

bool NearbyShare::send(const QString& path) {
  const std::optional<QStringList> run = command(path);
  if (!run) return false;
  return QProcess::startDetached(run->front(), run->mid(1));
}
