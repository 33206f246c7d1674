#include "ThumbnailMemoryCache.h"

#include <algorithm>

ThumbnailMemoryCache::ThumbnailMemoryCache(int countLimit, qint64 costLimit)
    : countLimit_(countLimit), costLimit_(costLimit) {}

qint64 ThumbnailMemoryCache::costOf(const QImage& image) {
  return std::max<qint64>(qint64(image.width()) * image.height() * 4, 65536);
}

std::optional<QImage> ThumbnailMemoryCache::find(const QString& key) {
  QImage image;
  ThumbnailSourceStamp source;
  {
    const QMutexLocker lock(&mutex_);
    const auto it = entries_.constFind(key);
    if (it == entries_.cend()) return std::nullopt;
    order_.splice(order_.begin(), order_, *it);
    image = order_.front().image;
    source = order_.front().source;
  }
  // Outside the lock: the file system may be slow to answer.
  if (source.isOutdated()) {
    removeIfHeld(key, image);
    return std::nullopt;
  }
  return image;
}

void ThumbnailMemoryCache::removeIfHeld(const QString& key, const QImage& image) {
  const QMutexLocker lock(&mutex_);
  const auto it = entries_.constFind(key);
  // A fresh image stored meanwhile stays.
  if (it != entries_.cend() && (*it)->image.cacheKey() == image.cacheKey()) erase(it);
}

void ThumbnailMemoryCache::erase(Index::const_iterator it) {
  totalCost_ -= (*it)->cost;
  order_.erase(*it);
  entries_.erase(it);
}

bool ThumbnailMemoryCache::contains(const QString& key) const {
  const QMutexLocker lock(&mutex_);
  return entries_.contains(key);
}

void ThumbnailMemoryCache::insert(const QString& key, const QImage& image) {
  const qint64 cost = costOf(image);
  ThumbnailSourceStamp source = ThumbnailSourceStamp::carriedBy(image);
  const QMutexLocker lock(&mutex_);
  if (const auto it = entries_.constFind(key); it != entries_.cend()) erase(it);
  order_.push_front({key, image, cost, std::move(source)});
  entries_.insert(key, order_.begin());
  totalCost_ += cost;
  while (!order_.empty() && (int(order_.size()) > countLimit_ || totalCost_ > costLimit_))
    erase(entries_.constFind(order_.back().key));
}

int ThumbnailMemoryCache::count() const {
  const QMutexLocker lock(&mutex_);
  return int(order_.size());
}

qint64 ThumbnailMemoryCache::totalCost() const {
  const QMutexLocker lock(&mutex_);
  return totalCost_;
}
