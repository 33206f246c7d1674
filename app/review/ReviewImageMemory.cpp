#include "ReviewImageMemory.h"

#include <algorithm>

namespace {
constexpr int kSharpBuckets[] = {2400, 1600, 1000, 600, 480};
constexpr int kAnyBuckets[] = {2400, 1600, 1000, 600, 480, 320};
}  // namespace

template <class V>
std::optional<V> ReviewImageMemory::Lru<V>::find(const QString& key) {
  const auto it = index_.find(key);
  if (it == index_.end()) return std::nullopt;
  order_.splice(order_.begin(), order_, *it);
  return (*it)->value;
}

template <class V>
void ReviewImageMemory::Lru<V>::insert(const QString& key, V value, qint64 cost) {
  if (const auto it = index_.find(key); it != index_.end()) {
    total_ -= (*it)->cost;
    order_.erase(*it);
    index_.erase(it);
  }
  order_.push_front(Entry{key, std::move(value), cost});
  index_.insert(key, order_.begin());
  total_ += cost;
  while (!order_.empty() && (static_cast<int>(order_.size()) > countLimit_ || total_ > costLimit_)) {
    total_ -= order_.back().cost;
    index_.remove(order_.back().key);
    order_.pop_back();
  }
}

template <class V>
void ReviewImageMemory::Lru<V>::clear() {
  order_.clear();
  index_.clear();
  total_ = 0;
}

std::mutex& ReviewImageMemory::mutex() {
  static std::mutex m;
  return m;
}

ReviewImageMemory::Lru<ReviewDecodedFrame>& ReviewImageMemory::frames() {
  static Lru<ReviewDecodedFrame> cache(kFrameCountLimit, kFrameCostLimit);
  return cache;
}

ReviewImageMemory::Lru<QImage>& ReviewImageMemory::backdrops() {
  static Lru<QImage> cache(kBackdropCountLimit, kBackdropCostLimit);
  return cache;
}

QString ReviewImageMemory::cacheKey(const QString& stackId, int bucket) {
  return stackId + QLatin1Char('#') + QString::number(bucket);
}

std::optional<ReviewDecodedFrame> ReviewImageMemory::frame(const QString& stackId, int minBucket) {
  std::lock_guard lock(mutex());
  for (int bucket : kSharpBuckets) {
    if (bucket < minBucket) continue;
    const std::optional<ReviewDecodedFrame> found = frames().find(cacheKey(stackId, bucket));
    if (found && !found->isDegraded) return found;
  }
  return std::nullopt;
}

std::optional<ReviewDecodedFrame> ReviewImageMemory::bestAvailablePreview(const QString& stackId) {
  std::lock_guard lock(mutex());
  for (int bucket : kAnyBuckets) {
    if (std::optional<ReviewDecodedFrame> found = frames().find(cacheKey(stackId, bucket))) return found;
  }
  return std::nullopt;
}

void ReviewImageMemory::store(const ReviewDecodedFrame& frame, const QString& stackId, int bucket) {
  if (frame.image.isNull()) return;
  std::lock_guard lock(mutex());
  const QString key = cacheKey(stackId, bucket);
  if (const std::optional<ReviewDecodedFrame> existing = frames().find(key); existing && !existing->isDegraded) {
    if (frame.isDegraded || frame.maxPixelSide() < existing->maxPixelSide()) return;
  }
  frames().insert(key, frame, frame.cost());
}

QImage ReviewImageMemory::blurredBackdrop(const QString& key) {
  std::lock_guard lock(mutex());
  return backdrops().find(key).value_or(QImage());
}

void ReviewImageMemory::storeBlurredBackdrop(const QImage& image, const QString& key) {
  if (image.isNull()) return;
  std::lock_guard lock(mutex());
  backdrops().insert(key, image, std::max<qint64>(4LL * image.width() * image.height(), 16384));
}

void ReviewImageMemory::clearAll() {
  std::lock_guard lock(mutex());
  frames().clear();
  backdrops().clear();
}

int ReviewImageMemory::frameCount() {
  std::lock_guard lock(mutex());
  return frames().count();
}

qint64 ReviewImageMemory::frameCost() {
  std::lock_guard lock(mutex());
  return frames().cost();
}
