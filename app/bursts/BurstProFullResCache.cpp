/*
 * Keeps decodes in a hash and their paths in a list running from least to most recently used. Both
 * hold the same paths and the byte total follows the hash, so the three must change together under
 * the mutex.
 */
#include "BurstProFullResCache.h"

#include <algorithm>

BurstProFullResCache::BurstProFullResCache(int maxEntries, qint64 byteBudget)
    : maxEntries_(std::max(1, maxEntries)), byteBudget_(byteBudget) {}

BurstProFullResCache& BurstProFullResCache::shared() {
  static BurstProFullResCache cache(kSharedEntries);
  return cache;
}

std::optional<BurstProDecodedImage> BurstProFullResCache::cached(const QString& path) {
  const std::lock_guard lock(mutex_);
  const auto found = entries_.constFind(path);
  if (found == entries_.constEnd()) return std::nullopt;
  touch(path);
  return *found;
}

void BurstProFullResCache::store(const BurstProDecodedImage& image, const QString& path) {
  const std::lock_guard lock(mutex_);
  if (const auto old = entries_.constFind(path); old != entries_.constEnd()) totalBytes_ -= old->byteCount();
  entries_.insert(path, image);
  totalBytes_ += image.byteCount();
  touch(path);
  // The new path is last, so older entries go first. An image heavier than the whole budget
  // finally drops itself too, leaving the cache empty.
  while (!lruOrder_.isEmpty() && (lruOrder_.size() > maxEntries_ || totalBytes_ > byteBudget_)) {
    totalBytes_ -= entries_.take(lruOrder_.takeFirst()).byteCount();
  }
}

void BurstProFullResCache::clear() {
  const std::lock_guard lock(mutex_);
  entries_.clear();
  lruOrder_.clear();
  totalBytes_ = 0;
}

int BurstProFullResCache::count() const {
  const std::lock_guard lock(mutex_);
  return int(entries_.size());
}

qint64 BurstProFullResCache::totalBytes() const {
  const std::lock_guard lock(mutex_);
  return totalBytes_;
}

// Call with the mutex held; locking again here would deadlock.
void BurstProFullResCache::touch(const QString& path) {
  lruOrder_.removeAll(path);
  lruOrder_.append(path);
}
