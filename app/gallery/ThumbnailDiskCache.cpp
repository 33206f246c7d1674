/*
 * Stores encoded thumbnails as one file per key in a single directory. read, write and remove all
 * find their file through fileFor, and nothing is kept in memory but the directory. Failures are
 * not reported: a failed read looks like a miss. trim works on a directory by itself and needs no
 * cache object.
 */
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
  // Hashing gives a valid file name of fixed length for any key, even one with slashes.
  const QByteArray digest = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).toHex();
  return directory_ + QLatin1Char('/') + QString::fromLatin1(digest) + QStringLiteral(".jpg");
}

QByteArray ThumbnailDiskCache::read(const QString& key, const QString& sourcePath) const {
  const QString path = fileFor(key);
  if (!sourcePath.isEmpty()) {
    // A photo edited in place is newer than its thumbnail. A source that is not there (an
    // unplugged drive) keeps the thumbnail usable.
    const QFileInfo source(sourcePath);
    const QFileInfo cached(path);
    // Equal times still count as fresh.
    if (source.exists() && cached.exists() && source.lastModified() > cached.lastModified()) return {};
  }
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void ThumbnailDiskCache::write(const QString& key, const QByteArray& bytes) const {
  QSaveFile file(fileFor(key));
  // QSaveFile replaces the old file at commit, so a failed write leaves the earlier thumbnail
  // whole.
  if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size()) file.commit();
}

void ThumbnailDiskCache::remove(const QString& key) const { QFile::remove(fileFor(key)); }

void ThumbnailDiskCache::trim(const QString& directory, int limit) {
  QFileInfoList entries = QDir(directory).entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::NoSort);
  if (entries.size() <= limit) return;
  const auto writtenAt = [](const QFileInfo& info) {
    const QDateTime modified = info.lastModified();
    // Files without a valid time sort as the oldest and go first.
    return modified.isValid() ? modified.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min();
  };
  std::stable_sort(entries.begin(), entries.end(),
                   [&](const QFileInfo& a, const QFileInfo& b) { return writtenAt(a) < writtenAt(b); });
  // Age is the time of writing, not of last use: with 1000 files and a limit of 900, the 100
  // written first go.
  for (qsizetype i = 0; i < entries.size() - limit; ++i) QFile::remove(entries[i].filePath());
}
