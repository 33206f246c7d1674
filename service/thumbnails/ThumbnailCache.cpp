/*
 * Keeps rendered JPEGs in a list ordered by use, with a map from key to list node for lookup and a
 * running byte total. The three change together under one mutex, so each map entry points at a
 * live node.
 */
#include "thumbnails/ThumbnailCache.h"

namespace orvane {

ThumbnailCache::ThumbnailCache(std::size_t byteLimit) : byteLimit_(byteLimit) {}

std::string ThumbnailCache::keyFor(const std::string& path, const struct stat& file, int size) {
  const auto nanoseconds = [](const timespec& t) { return std::to_string(std::int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec); };
  // A NUL cannot occur in a path, so the fields never run into each other. The status-change
  // time catches a replacement that carries an older modification time.
  std::string key = path;
  key += '\0';
  key += nanoseconds(file.st_mtim) + ':' + nanoseconds(file.st_ctim) + ':' + std::to_string(file.st_size) + ':' +
         std::to_string(size);
  return key;
}

ThumbnailCache::Found ThumbnailCache::find(const std::string& key) {
  const std::lock_guard lock(mutex_);
  const auto it = entries_.find(key);
  if (it == entries_.end()) return {};
  // Splicing relinks the node without moving it, so the iterator held in the map stays valid.
  order_.splice(order_.begin(), order_, it->second);
  return {it->second->jpeg, it->second->indexedAt};
}

void ThumbnailCache::insert(const std::string& key, Jpeg jpeg, std::optional<std::uint64_t> indexedAt) {
  if (!jpeg || jpeg->size() > byteLimit_) return;
  const std::lock_guard lock(mutex_);
  if (const auto it = entries_.find(key); it != entries_.end()) {
    bytes_ -= it->second->jpeg->size();
    order_.erase(it->second);
    entries_.erase(it);
  }
  // The size is read before the move on the next line empties the pointer.
  bytes_ += jpeg->size();
  order_.push_front({key, std::move(jpeg), indexedAt});
  entries_[key] = order_.begin();
  // With a limit of 100, adding 40 to 60 (oldest) and 30 makes 130; dropping the 60 leaves 70.
  while (bytes_ > byteLimit_) {
    const Entry& oldest = order_.back();
    bytes_ -= oldest.jpeg->size();
    // The key lives in the list node, so the map entry goes first.
    entries_.erase(oldest.key);
    order_.pop_back();
  }
}

void ThumbnailCache::markIndexed(const std::string& key, std::uint64_t writes) {
  const std::lock_guard lock(mutex_);
  // A key evicted meanwhile is ignored, and marking does not count as a use.
  if (const auto it = entries_.find(key); it != entries_.end()) it->second->indexedAt = writes;
}

std::size_t ThumbnailCache::bytes() const {
  const std::lock_guard lock(mutex_);
  return bytes_;
}

}  // namespace orvane
