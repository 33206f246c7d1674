#include "ThumbnailDiskCache.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <limits>

ThumbnailDiskCache::ThumbnailDiskCache(QString directory) : directory_(std::move(directory)) {
  QDir().mkpath(directory_);
}

QString ThumbnailDiskCache::fileFor(const QString& key) const {
  const QByteArray digest = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).toHex();
  return directory_ + QLatin1Char('/') + QString::fromLatin1(digest) + QStringLiteral(".jpg");
}

QByteArray ThumbnailDiskCache::read(const QString& key, const QDateTime& sourceChangedAt) const {
  const QString path = fileFor(key);
  if (sourceChangedAt.isValid()) {
    const QFileInfo cached(path);
    if (cached.exists() && sourceChangedAt > cached.lastModified()) return {};
  }
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void ThumbnailDiskCache::write(const QString& key, const QByteArray& bytes) const {
  QSaveFile file(fileFor(key));
  if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size()) file.commit();
}

void ThumbnailDiskCache::remove(const QString& key) const { QFile::remove(fileFor(key)); }

void ThumbnailDiskCache::trim(const QString& directory, int limit, qint64 byteLimit) {
  QFileInfoList entries = QDir(directory).entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::NoSort);
  qint64 bytes = 0;
  for (const QFileInfo& entry : entries) bytes += entry.size();
  if (entries.size() <= limit && bytes <= byteLimit) return;
  const auto writtenAt = [](const QFileInfo& info) {
    const QDateTime modified = info.lastModified();
    return modified.isValid() ? modified.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min();
  };
  std::stable_sort(entries.begin(), entries.end(),
                   [&](const QFileInfo& a, const QFileInfo& b) { return writtenAt(a) < writtenAt(b); });
  qsizetype left = entries.size();
  for (const QFileInfo& entry : entries) {
    if (left <= limit && bytes <= byteLimit) break;
    QFile::remove(entry.filePath());
    --left;
    bytes -= entry.size();
  }
}
