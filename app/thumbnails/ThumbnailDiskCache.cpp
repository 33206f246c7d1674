#include "ThumbnailDiskCache.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <cstdio>

#include <algorithm>
#include <limits>

ThumbnailDiskCache::ThumbnailDiskCache(QString directory, QString suffix)
    : directory_(std::move(directory)), suffix_(std::move(suffix)) {
  QDir().mkpath(directory_);
}

QString ThumbnailDiskCache::fileFor(const QString& key) const {
  const QByteArray digest = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).toHex();
  return directory_ + QLatin1Char('/') + QString::fromLatin1(digest) + suffix_;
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

// Written beside its place under a hidden name of this thread's own, then renamed over it, so
// a reader sees the whole file or none. Not synced: a file lost in a crash is only fetched
// again, and a sync per thumbnail made a fast scroll wait on the disk.
void ThumbnailDiskCache::write(const QString& key, const QByteArray& bytes) const {
  const QString target = fileFor(key);
  const QString part = directory_ + QStringLiteral("/.part-%1-").arg(quintptr(QThread::currentThreadId()), 0, 16) +
                       QFileInfo(target).fileName();
  QFile file(part);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return;
  const bool written = file.write(bytes) == bytes.size() && file.flush();
  file.close();
  if (!written || ::rename(QFile::encodeName(part).constData(), QFile::encodeName(target).constData()) != 0)
    QFile::remove(part);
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
