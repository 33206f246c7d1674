#pragma once

#include <QHash>
#include <QImage>
#include <QMutex>
#include <QString>

#include <list>
#include <optional>

// Decoded thumbnails in memory, bounded both in count and in bytes; the least recently used
// go first. Safe to use from any thread, so views read it without waiting for loads.
class ThumbnailMemoryCache {
 public:
  ThumbnailMemoryCache(int countLimit, qint64 costLimit);

  // The bytes an image holds: its 4-byte pixels, never less than 64 KiB.
  static qint64 costOf(const QImage& image);

  std::optional<QImage> find(const QString& key);
  bool contains(const QString& key) const;
  void insert(const QString& key, const QImage& image);
  int count() const;
  qint64 totalCost() const;

 private:
  struct Entry {
    QString key;
    QImage image;
    qint64 cost;
  };

  const int countLimit_;
  const qint64 costLimit_;
  mutable QMutex mutex_;
  std::list<Entry> order_;  // most recently used first
  QHash<QString, std::list<Entry>::iterator> entries_;
  qint64 totalCost_ = 0;
};
