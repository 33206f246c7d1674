#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <string>
#include <unordered_map>

namespace orvane {

// Rendered thumbnails in memory, least recently used first out, bounded in bytes. A key
// names the file's path, modification and status-change times and length and the asked size,
// so a file changed or replaced in place misses and is rendered again.
class ThumbnailCache {
 public:
  using Jpeg = std::shared_ptr<const std::string>;

  explicit ThumbnailCache(std::size_t byteLimit);

  static std::string keyFor(const std::string& path, const struct stat& file, int size);

  Jpeg find(const std::string& key);
  // An entry larger than the whole budget is not kept.
  void insert(const std::string& key, Jpeg jpeg);
  std::size_t bytes() const;

 private:
  using Entry = std::pair<std::string, Jpeg>;

  const std::size_t byteLimit_;
  mutable std::mutex mutex_;
  std::list<Entry> order_;  // most recently used first
  std::unordered_map<std::string, std::list<Entry>::iterator> entries_;
  std::size_t bytes_ = 0;
};

}  // namespace orvane
