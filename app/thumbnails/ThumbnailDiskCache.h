#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

// Thumbnail files on disk (and the map's tiles), one per key, named by the key's SHA-256 in hex
// with a suffix (".jpg" for thumbnails). The files hold the bytes exactly as they came; every
// operation is safe off the main thread and failures only make a file missing.
class ThumbnailDiskCache {
 public:
  // Creates the folder (a failure only leaves the cache empty).
  explicit ThumbnailDiskCache(QString directory, QString suffix = QStringLiteral(".jpg"));

  const QString& directory() const { return directory_; }
  QString fileFor(const QString& key) const;

  // The stored bytes; empty when there is no file, or when the photo it shows changed at
  // `sourceChangedAt`, after the file was written. An invalid time (no local photo, or one
  // that cannot be read) keeps the file usable.
  QByteArray read(const QString& key, const QDateTime& sourceChangedAt) const;
  // Replaces the file atomically, without syncing it; errors are ignored.
  void write(const QString& key, const QByteArray& bytes) const;
  void remove(const QString& key) const;

  // Deletes the oldest files (a file without a readable date first) until at most `limit`
  // files of at most `byteLimit` bytes in all are left. Hidden files are neither counted nor
  // deleted.
  static void trim(const QString& directory, int limit, qint64 byteLimit);

 private:
  QString directory_;
  QString suffix_;
};
