#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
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

  // An entry may carry the index's word that its file is a photo of the library, as of a
  // count of the index's writes (Database::writes).
  struct Found {
    Jpeg jpeg;
    std::optional<std::uint64_t> indexedAt;
  };

  Found find(const std::string& key);
  // An entry larger than the whole budget is not kept.
  void insert(const std::string& key, Jpeg jpeg, std::optional<std::uint64_t> indexedAt = std::nullopt);
  // The index holds the entry's file as of `writes`.
  void markIndexed(const std::string& key, std::uint64_t writes);
  std::size_t bytes() const;

 private:
  struct Entry {
    std::string key;
    Jpeg jpeg;
    std::optional<std::uint64_t> indexedAt;
  };

  const std::size_t byteLimit_;
  mutable std::mutex mutex_;
  std::list<Entry> order_;  // most recently used first
  std::unordered_map<std::string, std::list<Entry>::iterator> entries_;
  std::size_t bytes_ = 0;
};

}  // namespace orvane
