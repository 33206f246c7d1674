#include "gallery/GalleryCatalogue.h"

#include "index/Revision.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <numeric>

namespace orvane {

namespace {

constexpr char kKeptMagic[8] = {'O', 'V', 'G', 'C', 'A', 'T', '0', '1'};
// An entry as kept: its id, its values and a byte of flags.
constexpr size_t kKeptEntryBytes = 8 + 4 * GalleryCatalogue::kDimensions + 1;

// A check of the whole file, eight bytes at a time.
std::uint64_t checksum(std::string_view bytes) {
  std::uint64_t hash = 14695981039346656037ULL ^ bytes.size();
  size_t i = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes.data() + i, 8);
    hash = (hash ^ word) * 1099511628211ULL;
    hash ^= hash >> 29;
  }
  for (; i < bytes.size(); ++i) hash = (hash ^ static_cast<unsigned char>(bytes[i])) * 1099511628211ULL;
  return hash;
}

// A file mapped whole for reading; empty when it cannot be.
class MappedFile {
 public:
  explicit MappedFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && info.st_size > 0) {
      void* at = ::mmap(nullptr, static_cast<size_t>(info.st_size), PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
      if (at != MAP_FAILED) {
        data_ = static_cast<const char*>(at);
        size_ = static_cast<size_t>(info.st_size);
      }
    }
    ::close(fd);
  }
  ~MappedFile() {
    if (data_) ::munmap(const_cast<char*>(data_), size_);
  }
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  std::string_view bytes() const { return {data_, size_}; }

 private:
  const char* data_ = nullptr;
  size_t size_ = 0;
};

template <typename T>
void append(std::string& out, T value) {
  out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

// Reads fixed-size values off a buffer; once short, every later read fails too.
class Cursor {
 public:
  explicit Cursor(std::string_view bytes) : bytes_(bytes) {}
  template <typename T>
  bool take(T& value) {
    if (bytes_.size() < sizeof value) return false;
    std::memcpy(&value, bytes_.data(), sizeof value);
    bytes_.remove_prefix(sizeof value);
    return true;
  }
  bool take(std::string_view& text, size_t length) {
    if (bytes_.size() < length) return false;
    text = bytes_.substr(0, length);
    bytes_.remove_prefix(length);
    return true;
  }
  bool done() const { return bytes_.empty(); }

 private:
  std::string_view bytes_;
};

}  // namespace

GalleryCatalogue::Stamp GalleryCatalogue::stampOf(Connection& db) {
  Stamp stamp;
  const RevisionState revision = Revision::read(db);
  stamp.revision = revision.dbRevision;
  stamp.changeSeq = revision.changeSeq;
  stamp.changedAt = revision.lastChangeAt;
  auto last = db.prepare("SELECT COALESCE(MAX(id), 0) FROM files");
  if (last.step()) stamp.lastId = last.int64(0);
  auto schema = db.prepare("PRAGMA user_version");
  if (schema.step()) stamp.schema = schema.int64(0);
  return stamp;
}

GalleryCatalogue GalleryCatalogue::read(Connection& db) {
  GalleryCatalogue catalogue;
  catalogue.stamp_ = stampOf(db);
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

bool GalleryCatalogue::save(const std::string& path) const {
  std::string out(kKeptMagic, sizeof kKeptMagic);
  append(out, stamp_.revision);
  append(out, stamp_.changeSeq);
  append(out, stamp_.lastId);
  append(out, stamp_.schema);
  append(out, static_cast<std::uint32_t>(stamp_.changedAt.size()));
  out += stamp_.changedAt;
  append(out, static_cast<std::uint64_t>(entries_.size()));
  for (const Entry& e : entries_) {
    append(out, e.id);
    for (const auto value : e.values) append(out, value);
    append(out, static_cast<std::uint8_t>(e.online | e.raw << 1 | e.hidden << 2 | e.aiPending << 3));
  }
  for (const auto& words : words_) {
    append(out, static_cast<std::uint32_t>(words.size()));
    for (const std::string& word : words) {
      append(out, static_cast<std::uint32_t>(word.size()));
      out += word;
    }
  }
  append(out, checksum(out));

  const std::string staged = path + ".tmp";
  FILE* file = std::fopen(staged.c_str(), "wb");
  if (!file) return false;
  const bool written = std::fwrite(out.data(), 1, out.size(), file) == out.size();
  if (std::fclose(file) != 0 || !written || std::rename(staged.c_str(), path.c_str()) != 0) {
    ::unlink(staged.c_str());
    return false;
  }
  return true;
}

std::optional<GalleryCatalogue> GalleryCatalogue::load(const std::string& path, Connection& db) {
  const MappedFile file(path);
  const std::string_view bytes = file.bytes();
  std::uint64_t sum = 0;
  if (bytes.size() < sizeof kKeptMagic + sizeof sum || std::memcmp(bytes.data(), kKeptMagic, sizeof kKeptMagic) != 0) {
    return std::nullopt;
  }
  std::memcpy(&sum, bytes.data() + bytes.size() - sizeof sum, sizeof sum);
  const std::string_view body = bytes.substr(0, bytes.size() - sizeof sum);
  if (checksum(body) != sum) return std::nullopt;

  Cursor in(body.substr(sizeof kKeptMagic));
  GalleryCatalogue catalogue;
  Stamp& stamp = catalogue.stamp_;
  std::uint32_t changedAtLength = 0;
  std::string_view changedAt;
  std::uint64_t count = 0;
  if (!in.take(stamp.revision) || !in.take(stamp.changeSeq) || !in.take(stamp.lastId) || !in.take(stamp.schema) ||
      !in.take(changedAtLength) || !in.take(changedAt, changedAtLength) || !in.take(count) ||
      count > body.size() / kKeptEntryBytes) {
    return std::nullopt;
  }
  stamp.changedAt = changedAt;
  if (!(catalogue.stamp_ == stampOf(db))) return std::nullopt;
  catalogue.entries_.resize(count);
  for (Entry& e : catalogue.entries_) {
    std::uint8_t flags = 0;
    if (!in.take(e.id)) return std::nullopt;
    for (auto& value : e.values) {
      if (!in.take(value)) return std::nullopt;
    }
    if (!in.take(flags)) return std::nullopt;
    e.online = flags & 1;
    e.raw = flags & 2;
    e.hidden = flags & 4;
    e.aiPending = flags & 8;
  }
  for (size_t d = 0; d < kDimensions; ++d) {
    std::uint32_t words = 0;
    if (!in.take(words) || words == 0 || words > body.size()) return std::nullopt;
    for (std::uint32_t i = 0; i < words; ++i) {
      std::uint32_t length = 0;
      std::string_view word;
      if (!in.take(length) || !in.take(word, length)) return std::nullopt;
      if (i == 0) {
        if (!word.empty()) return std::nullopt;
        catalogue.words_[d].emplace_back();
      } else if (word.empty() || catalogue.intern(static_cast<Dimension>(d), word) != i) {
        return std::nullopt;  // words are distinct and none is empty
      }
    }
  }
  if (!in.done()) return std::nullopt;
  for (const Entry& e : catalogue.entries_) {
    for (size_t d = 0; d < kDimensions; ++d) {
      if (e.values[d] >= catalogue.words_[d].size()) return std::nullopt;
    }
  }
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
