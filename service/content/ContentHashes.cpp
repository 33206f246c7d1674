/*
 * Computes XXH3 128-bit digests of file contents and keeps them in the database by path, beside a
 * stamp of the file's size and times. Each entry has a digest of the file's beginning and, where
 * it was computed, one of the whole content. Reading functions return nothing when a file cannot
 * be read or its length does not fit, so a partial digest never gets out. A second table holds
 * paths whose content did not match, with the digest that was expected.
 */
#include "content/ContentHashes.h"

#include "base/PosixFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <memory>

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace orvane {

namespace {

constexpr std::size_t kChunk = 1 << 20;

int openForReading(const std::string& path) {
  // O_NOFOLLOW refuses a symbolic link as the last part of the path, in line with FileStamp::of,
  // which gives no stamp for one. The read-ahead advice is only a hint, so its result is ignored.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd >= 0) ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  return fd;
}

// One read buffer per thread and role: hashing runs on several threads at once.
char* buffer(int which) {
  // A later call with the same index on the same thread returns the same memory, so its earlier
  // contents last only until the next read into it. No read may ask for more than kChunk bytes.
  thread_local std::unique_ptr<char[]> buffers[2];
  if (!buffers[which]) buffers[which] = std::make_unique_for_overwrite<char[]>(kChunk);
  return buffers[which].get();
}

ContentHashes::Digest toDigest(XXH128_hash_t hash) {
  XXH128_canonical_t canonical;
  // The canonical form has a fixed byte order, so a stored digest means the same on every machine.
  XXH128_canonicalFromHash(&canonical, hash);
  ContentHashes::Digest digest{};
  std::memcpy(digest.data(), canonical.digest, digest.size());
  return digest;
}

// The digest of the first `limit` bytes; empty unless exactly that many could be read.
std::optional<ContentHashes::Digest> digestOf(const std::string& path, std::int64_t limit) {
  Fd fd(openForReading(path));
  if (!fd.ok() || limit < 0) return std::nullopt;
  XXH3_state_t state;
  XXH3_128bits_reset(&state);
  char* data = buffer(0);
  std::int64_t left = limit;
  while (left > 0) {
    // A limit of 2621440 bytes is read as 1048576, 1048576 and 524288. A limit of 0 skips the loop
    // and gives the digest of empty input.
    const auto want = static_cast<std::size_t>(std::min<std::int64_t>(left, kChunk));
    const ssize_t n = readFull(fd.get(), data, want);
    if (n != static_cast<ssize_t>(want)) return std::nullopt;
    XXH3_128bits_update(&state, data, want);
    left -= static_cast<std::int64_t>(want);
  }
  return toDigest(XXH3_128bits_digest(&state));
}

std::int64_t nanoseconds(const struct timespec& t) {
  // The cast comes first so the product is made in 64 bits; present-day times, near 1.7e18, fit
  // well below the limit of about 9.2e18.
  return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// Digests are stored as 32 lower-case hex digits, readable with any SQLite shell.
std::optional<ContentHashes::Digest> digestFromText(const Statement& st, int column) {
  if (st.isNull(column)) return std::nullopt;
  const std::string text = st.text(column);
  ContentHashes::Digest digest{};
  // The length is checked before the loop indexes the text. Upper-case digits are refused as well,
  // since hexOf writes only lower case.
  if (text.size() != digest.size() * 2) return std::nullopt;
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  for (std::size_t i = 0; i < digest.size(); ++i) {
    const int high = nibble(text[2 * i]);
    const int low = nibble(text[2 * i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    // For example, "a7" gives 10 * 16 + 7 = 167.
    digest[i] = static_cast<unsigned char>(high * 16 + low);
  }
  return digest;
}

// `first` is the column of the size, and the other four must follow in this order: loadAll passes
// 1 because the path comes first, find passes 0. A full hash that is null or malformed reads as
// not computed.
ContentHashes::Entry entryFrom(const Statement& st, int first) {
  ContentHashes::Entry entry;
  entry.stamp.size = st.int64(first);
  entry.stamp.mtimeNs = st.int64(first + 1);
  entry.stamp.ctimeNs = st.int64(first + 2);
  entry.head = digestFromText(st, first + 3).value_or(ContentHashes::Digest{});
  entry.full = digestFromText(st, first + 4);
  return entry;
}

std::string hexOf(const ContentHashes::Digest& digest) {
  static const char* kHex = "0123456789abcdef";
  std::string text;
  text.reserve(digest.size() * 2);
  for (const unsigned char byte : digest) {
    text += kHex[byte >> 4];
    text += kHex[byte & 15];
  }
  return text;
}

Statement upsertStatement(Connection& c) {
  // The WHERE clause keeps a row whose ctime is newer than the incoming one, so a late result
  // cannot replace a fresher one. An equal ctime does update, which lets a full hash be added
  // later. All columns are replaced together, so an entry without a full hash clears the stored
  // one.
  return c.prepare(
      "INSERT INTO content_hashes (path, size, mtime_ns, ctime_ns, head_hash, full_hash) VALUES (?, ?, ?, ?, ?, ?) "
      "ON CONFLICT(path) DO UPDATE SET size = excluded.size, mtime_ns = excluded.mtime_ns, "
      "ctime_ns = excluded.ctime_ns, head_hash = excluded.head_hash, full_hash = excluded.full_hash "
      "WHERE excluded.ctime_ns >= content_hashes.ctime_ns");
}

void upsertRow(Statement& upsert, const std::string& path, const ContentHashes::Entry& entry) {
  upsert.reset();
  upsert.bind(1, path)
      .bind(2, entry.stamp.size)
      .bind(3, entry.stamp.mtimeNs)
      .bind(4, entry.stamp.ctimeNs)
      .bind(5, hexOf(entry.head));
  if (entry.full) {
    upsert.bind(6, hexOf(*entry.full));
  } else {
    // SQLite keeps bound values across a reset, so without this the previous row's full hash could
    // be written for this path.
    upsert.bindNull(6);
  }
  upsert.run();
}

}  // namespace

std::optional<FileStamp> FileStamp::of(const std::string& path) {
  struct stat st {};
  // lstat looks at a link itself, not its target, so the regular-file check below turns links
  // away.
  if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
  return of(st);
}

std::optional<FileStamp> FileStamp::of(const struct stat& st) {
  if (!S_ISREG(st.st_mode)) return std::nullopt;
  return FileStamp{st.st_size, nanoseconds(st.st_mtim), nanoseconds(st.st_ctim), st.st_dev, st.st_ino};
}

std::optional<ContentHashes::Digest> ContentHashes::headDigest(const std::string& path, std::int64_t size) {
  // A file no longer than kHeadBytes is digested whole, so its head digest equals its full digest.
  return digestOf(path, std::min(size, kHeadBytes));
}

namespace {

// The head and whole digests of bytes taken in order, in parts of any size.
class TwoDigests {
 public:
  TwoDigests() {
    XXH3_128bits_reset(&head_);
    XXH3_128bits_reset(&full_);
  }
  void take(const char* data, std::size_t n) {
    if (taken_ < ContentHashes::kHeadBytes) {
      // The head takes only what it still lacks: with 10 bytes left to fill, a part of 1000 bytes
      // gives it 10 and the full digest all 1000. The split into parts therefore does not affect
      // either result.
      XXH3_128bits_update(&head_, data, std::min<std::size_t>(n, static_cast<std::size_t>(ContentHashes::kHeadBytes - taken_)));
    }
    XXH3_128bits_update(&full_, data, n);
    taken_ += static_cast<std::int64_t>(n);
  }
  std::int64_t taken() const { return taken_; }
  ContentHashes::Digests digests() const {
    return {toDigest(XXH3_128bits_digest(&head_)), toDigest(XXH3_128bits_digest(&full_))};
  }

 private:
  XXH3_state_t head_;
  XXH3_state_t full_;
  std::int64_t taken_ = 0;
};

}  // namespace

std::optional<ContentHashes::Digests> ContentHashes::wholeFile(const std::string& path, std::int64_t size) {
  Fd fd(openForReading(path));
  if (!fd.ok() || size < 0) return std::nullopt;
  TwoDigests digests;
  char* data = buffer(0);
  // Reads on to the end of the file instead of stopping at `size`, so that a file that has grown
  // is noticed. The check inside the loop gives up early on one that keeps growing; the check
  // after it catches one that is too short.
  for (;;) {
    const ssize_t n = readFull(fd.get(), data, kChunk);
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    digests.take(data, static_cast<std::size_t>(n));
    if (digests.taken() > size) return std::nullopt;
  }
  if (digests.taken() != size) return std::nullopt;
  return digests.digests();
}

ContentHashes::Digests ContentHashes::ofBytes(std::initializer_list<std::string_view> pieces) {
  TwoDigests digests;
  for (const std::string_view piece : pieces) digests.take(piece.data(), piece.size());
  return digests.digests();
}

ContentHashes::Comparison ContentHashes::compare(const std::string& a, const std::string& b, Digest* digestOfA,
                                                 Digest* digestOfB) {
  Fd fa(openForReading(a));
  Fd fb(openForReading(b));
  if (!fa.ok() || !fb.ok()) return Comparison::Unreadable;
  XXH3_state_t state;
  XXH3_128bits_reset(&state);
  XXH3_state_t stateOfB;
  XXH3_128bits_reset(&stateOfB);
  char* left = buffer(0);
  // This must be the other buffer: with index 0 again, the second read would overwrite the first
  // and the comparison would see the same bytes twice.
  char* right = buffer(1);
  for (;;) {
    const ssize_t n = readFull(fa.get(), left, kChunk);
    const ssize_t m = readFull(fb.get(), right, kChunk);
    if (n < 0 || m < 0) return Comparison::Unreadable;
    // The lengths are compared first, so memcmp runs only when both buffers hold n fresh bytes.
    // The output digests are written only when the files are the same; otherwise the caller's
    // values stay untouched.
    if (n != m || std::memcmp(left, right, static_cast<std::size_t>(n)) != 0) return Comparison::Different;
    if (n == 0) break;
    if (digestOfA) XXH3_128bits_update(&state, left, static_cast<std::size_t>(n));
    if (digestOfB) XXH3_128bits_update(&stateOfB, right, static_cast<std::size_t>(n));
  }
  if (digestOfA) *digestOfA = toDigest(XXH3_128bits_digest(&state));
  if (digestOfB) *digestOfB = toDigest(XXH3_128bits_digest(&stateOfB));
  return Comparison::Same;
}

std::unordered_map<std::string, ContentHashes::Entry> ContentHashes::loadAll(Connection& db) {
  std::unordered_map<std::string, Entry> rows;
  auto st = db.prepare("SELECT path, size, mtime_ns, ctime_ns, head_hash, full_hash FROM content_hashes");
  while (st.step()) rows.emplace(st.text(0), entryFrom(st, 1));
  return rows;
}

std::optional<ContentHashes::Entry> ContentHashes::find(Connection& db, const std::string& path) {
  auto st = db.prepare("SELECT size, mtime_ns, ctime_ns, head_hash, full_hash FROM content_hashes WHERE path = ?");
  st.bind(1, path);
  if (!st.step()) return std::nullopt;
  return entryFrom(st, 0);
}

void ContentHashes::store(Database& db, const std::vector<std::pair<std::string, Entry>>& rows) {
  if (rows.empty()) return;
  // All rows go through one write and one prepared statement.
  db.write([&](Connection& c) {
    auto upsert = upsertStatement(c);
    for (const auto& [path, entry] : rows) upsertRow(upsert, path, entry);
  });
}

std::optional<ContentHashes::Entry> ContentHashes::readNow(const std::string& file) {
  const auto stamp = FileStamp::of(file);
  const auto digests = stamp ? wholeFile(file, stamp->size) : std::nullopt;
  const auto after = digests ? FileStamp::of(file) : std::nullopt;
  // The stamp is taken before and after hashing, and the digests count only if the content key
  // stayed the same, so they are not paired with a stamp from before a change. Each step is
  // skipped when the one before failed, so `after` being set means the stamp and digests are too.
  if (!after || !after->sameContentKey(*stamp)) return std::nullopt;
  return Entry{*stamp, digests->head, digests->full};
}

void ContentHashes::takeAsReference(Connection& db, const std::string& path, const std::optional<Entry>& now) {
  if (now) {
    auto upsert = upsertStatement(db);
    upsertRow(upsert, path, *now);
  } else {
    // With no current entry the old row goes, so its digest no longer serves as the reference. The
    // mismatch below is dropped in both cases, as it was recorded against the earlier reference.
    db.prepare("DELETE FROM content_hashes WHERE path = ?").bind(1, path).run();
  }
  db.prepare("DELETE FROM content_mismatches WHERE path = ?").bind(1, path).run();
}

std::unordered_map<std::string, ContentHashes::Digest> ContentHashes::loadMismatches(Connection& db) {
  std::unordered_map<std::string, Digest> rows;
  auto st = db.prepare("SELECT path, expected_hash FROM content_mismatches");
  while (st.step()) {
    // A row whose expected hash cannot be parsed is left out.
    if (const auto digest = digestFromText(st, 1)) rows.emplace(st.text(0), *digest);
  }
  return rows;
}

void ContentHashes::recordMismatches(Database& db, const std::vector<std::pair<std::string, Digest>>& found,
                                     const std::vector<std::string>& restored) {
  if (found.empty() && restored.empty()) return;
  db.write([&](Connection& c) {
    // A path already recorded keeps its first expected hash and time, even if it is found again.
    auto insert = c.prepare(
        "INSERT INTO content_mismatches (path, expected_hash, found_at) VALUES (?, ?, ?) ON CONFLICT(path) DO NOTHING");
    const double now = static_cast<double>(std::time(nullptr));
    for (const auto& [path, expected] : found) {
      insert.reset();
      insert.bind(1, path).bind(2, hexOf(expected)).bind(3, now).run();
    }
    auto remove = c.prepare("DELETE FROM content_mismatches WHERE path = ?");
    // Removals run after the inserts, so a path in both lists ends up without a record.
    for (const auto& path : restored) {
      remove.reset();
      remove.bind(1, path).run();
    }
  });
}

}  // namespace orvane
