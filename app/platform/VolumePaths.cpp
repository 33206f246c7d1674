#include "VolumePaths.h"

#include "MountTable.h"

#include <QFileInfo>

std::optional<VolumePaths::Volume> VolumePaths::volumeOf(const QString& path) {
  if (!path.startsWith(QLatin1Char('/'))) return std::nullopt;
  const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
  const auto take = [&](qsizetype n) -> std::optional<Volume> {
    if (parts.size() < n) return std::nullopt;
    return Volume{QLatin1Char('/') + parts.mid(0, n).join(QLatin1Char('/')), parts.at(n - 1)};
  };
  const QString top = parts.value(0);
  if (top == QLatin1String("Volumes") || top == QLatin1String("mnt")) return take(2);
  if (top == QLatin1String("media")) {
    // udisks mounts at /media/<user>/<label>; a bare /media/<label> is the older layout.
    const QString user = qEnvironmentVariable("USER");
    if (!user.isEmpty() && parts.value(1) == user && parts.size() >= 3) return take(3);
    return take(2);
  }
  if (top == QLatin1String("run") && parts.value(1) == QLatin1String("media")) return take(4);
  return std::nullopt;
}

bool VolumePaths::isMounted(const Volume& volume, const QStringList& mountPoints) {
  if (volume.mountPoint.startsWith(QLatin1String("/Volumes/"))) return QFileInfo::exists(volume.mountPoint);
  return mountPoints.contains(volume.mountPoint);
}

bool VolumePaths::isReachable(const QString& path, const QStringList& mountPoints) {
  if (path.isEmpty()) return false;
  if (const std::optional<Volume> volume = volumeOf(path); volume && isMounted(*volume, mountPoints)) return true;
  if (path.startsWith(QLatin1String("/Volumes/"))) return false;
  return QFileInfo::exists(path);
}

std::optional<QString> VolumePaths::offlineVolumeName(const QString& path, const QStringList& mountPoints) {
  const std::optional<Volume> volume = volumeOf(path);
  if (!volume || isMounted(*volume, mountPoints) || QFileInfo::exists(path)) return std::nullopt;
  return volume->name;
}

QStringList VolumePaths::currentMountPoints() { return MountTable::mountPoints(); }
