#pragma once

#include "thumbnails/ThumbnailSourceStamp.h"

#include <QHash>
#include <QImage>
#include <QMutex>
#include <QString>

#include <list>
#include <optional>

// Decoded thumbnails in memory, bounded both in count and in bytes; the least recently used
// go first. Safe to use from any thread, so views read it without waiting for loads.
//
// A thumbnail that carries the stamp of its local photo is checked against the photo when it
// is looked up (one stat, none for a photo on a network share), and forgotten once the photo
// was edited or replaced in place.
class ThumbnailMemoryCache {
 public:
  ThumbnailMemoryCache(int countLimit, qint64 costLimit);

  // The bytes an image holds: its 4-byte pixels, never less than 64 KiB.
  static qint64 costOf(const QImage& image);

  // The image, unless its photo has changed since it was made.
  std::optional<QImage> find(const QString& key);
  // Whether an image is held, without checking its photo.
  bool contains(const QString& key) const;
  void insert(const QString& key, const QImage& image);
  int count() const;
  qint64 totalCost() const;

 private:
  struct Entry {
    QString key;
    QImage image;
    qint64 cost;
    ThumbnailSourceStamp source;
  };

  using Index = QHash<QString, std::list<Entry>::iterator>;

  // Drops the entry of `key` when it still holds `image`.
  void removeIfHeld(const QString& key, const QImage& image);
  void erase(Index::const_iterator it);  // with the lock held

  const int countLimit_;
  const qint64 costLimit_;
  mutable QMutex mutex_;
  std::list<Entry> order_;  // most recently used first
  Index entries_;
  qint64 totalCost_ = 0;
};
