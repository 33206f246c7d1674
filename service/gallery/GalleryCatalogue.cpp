#include "gallery/GalleryCatalogue.h"

#include <algorithm>
#include <numeric>

namespace orvane {

GalleryCatalogue GalleryCatalogue::read(Connection& db) {
  GalleryCatalogue catalogue;
  for (auto& words : catalogue.words_) words.emplace_back();
  // Read in table order and sorted here: SQLite's sorter carries every column through the sort
  // (≈ 120 ms at 100,000 photos, against 15 ms here). Columns 3.. follow the Dimension order.
  auto st = db.prepare(
      "SELECT f.id, f.online, f.stack_has_raw, f.source, f.semantic_category, f.camera_model, f.capture_year, "
      "f.capture_month, f.volume, (f.semantic_category = ?1 OR f.source = ?2), "
      "(f.media_type = 'photo' AND f.ai_analyzed_at IS NULL), f.display_sort, f.path "
      "FROM files f WHERE f.display_sort IS NOT NULL");
  st.bind(1, kDocumentsCategory).bind(2, kScreenshotSource);
  // Each entry's sort time and path, end to end in one buffer.
  struct Key {
    std::uint64_t head[2];  // the sort time's first 16 bytes as big-endian numbers: most comparisons end here
    size_t at;
    std::uint32_t whenLength;
    std::uint32_t pathLength;
  };
  std::string text;
  std::vector<Key> keys;
  std::vector<Entry> read;
  while (st.step()) {
    Entry e;
    e.id = st.int64(0);
    e.online = st.int64(1) != 0;
    e.raw = st.int64(2) != 0;
    for (size_t d = 0; d < kDimensions; ++d) {
      const int column = 3 + static_cast<int>(d);
      if (!st.isNull(column)) e.values[d] = catalogue.intern(static_cast<Dimension>(d), st.view(column));
    }
    e.hidden = st.int64(9) != 0;
    e.aiPending = st.int64(10) != 0;
    read.push_back(e);
    const std::string_view when = st.view(11);
    const std::string_view path = st.view(12);
    Key key{{0, 0}, text.size(), static_cast<std::uint32_t>(when.size()), static_cast<std::uint32_t>(path.size())};
    for (size_t i = 0; i < std::min<size_t>(when.size(), 16); ++i) {
      key.head[i / 8] |= std::uint64_t(static_cast<unsigned char>(when[i])) << (8 * (7 - i % 8));
    }
    keys.push_back(key);
    text += when;
    text += path;
  }
  // Newest sort time first, ties by path, as SQLite's binary collation orders them.
  std::vector<std::uint32_t> order(read.size());
  std::iota(order.begin(), order.end(), 0U);
  std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
    const std::string_view all(text);
    const Key& x = keys[a];
    const Key& y = keys[b];
    if (x.head[0] != y.head[0]) return x.head[0] > y.head[0];
    if (x.head[1] != y.head[1]) return x.head[1] > y.head[1];
    if (const int c = all.substr(x.at, x.whenLength).compare(all.substr(y.at, y.whenLength)); c != 0) return c > 0;
    return all.substr(x.at + x.whenLength, x.pathLength) < all.substr(y.at + y.whenLength, y.pathLength);
  });
  catalogue.entries_.reserve(read.size());
  for (const auto i : order) catalogue.entries_.push_back(read[i]);
  return catalogue;
}

std::optional<std::uint32_t> GalleryCatalogue::find(Dimension dimension, std::string_view word) const {
  const auto it = lookup_[dimension].find(word);
  if (it == lookup_[dimension].end()) return std::nullopt;
  return it->second;
}

std::uint32_t GalleryCatalogue::intern(Dimension dimension, std::string_view word) {
  if (word.empty()) return 0;
  auto& lookup = lookup_[dimension];
  if (const auto it = lookup.find(word); it != lookup.end()) return it->second;
  const auto value = static_cast<std::uint32_t>(words_[dimension].size());
  words_[dimension].emplace_back(word);
  lookup.emplace(std::string(word), value);
  return value;
}

}  // namespace orvane
