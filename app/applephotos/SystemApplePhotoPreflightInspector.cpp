/*
 * Answers file and disk-space questions from the system on each call, caching nothing; an empty
 * path counts as absent and unreadable.
 */
#include "SystemApplePhotoPreflightInspector.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

#include <unistd.h>

bool SystemApplePhotoPreflightInspector::fileExists(const QString& path) const {
  return !path.isEmpty() && QFileInfo::exists(path);
}

bool SystemApplePhotoPreflightInspector::isReadableFile(const QString& path) const {
  return !path.isEmpty() && ::access(QFile::encodeName(path).constData(), R_OK) == 0;
}

std::optional<qint64> SystemApplePhotoPreflightInspector::rootVolumeAvailableBytes() const {
  // Measures the volume that holds the home directory; nullopt means unknown, as distinct from 0
  // bytes free.
  const QStorageInfo volume(QDir::homePath());
  if (!volume.isValid() || !volume.isReady()) return std::nullopt;
  const qint64 available = volume.bytesAvailable();
  if (available < 0) return std::nullopt;
  return available;
}
