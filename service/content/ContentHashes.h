#pragma once

#include "index/Database.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace orvane {

// What a file looks like from outside: while all of it stays the same, a hash taken of the
// file still holds. The change time moves with every write and cannot be set back by a
// program, so an edit that restores the modification time is still seen.
struct FileStamp {
  std::int64_t size = 0;
  std::int64_t mtimeNs = 0;
  std::int64_t ctimeNs = 0;
  dev_t device = 0;
  ino_t inode = 0;

  // The stamp of a regular file (links are not followed); empty for anything else.
  static std::optional<FileStamp> of(const std::string& path);
  // The same, of what an lstat() found.
  static std::optional<FileStamp> of(const struct stat& st);
  // Size and times: what a stored hash is keyed by besides the path.
  bool sameContentKey(const FileStamp& other) const {
    return size == other.size && mtimeNs == other.mtimeNs && ctimeNs == other.ctimeNs;
  }
  // Still the file a writer read, unchanged as far as its size and modification time tell: a
  // change time moved by a name added or removed elsewhere (a photo linked into several
  // folders, one of them just rewritten) does not count; a program that saves by rename does.
  bool sameFileUnchanged(const FileStamp& other) const {
    return device == other.device && inode == other.inode && size == other.size && mtimeNs == other.mtimeNs;
  }
};

// XXH3-128 digests of file contents, and the byte comparison that confirms them. Hashes are
// kept in the index, keyed by path, size, modification and change time, so a new search
// reads only files that changed since the last one.
class ContentHashes {
 public:
  using Digest = std::array<unsigned char, 16>;

  // A file's first bytes, which tell most same-sized files apart for the price of one read.
  static constexpr std::int64_t kHeadBytes = 16 * 1024;

  // The digest of the first min(size, kHeadBytes) bytes; empty when the file cannot be read
  // that far.
  static std::optional<Digest> headDigest(const std::string& path, std::int64_t size);

  // The head digest and the digest of the whole file, taken on one read; empty when the file
  // cannot be read to its end or its length is not `size` (it changed, or its volume went away).
  struct Digests {
    Digest head{};
    Digest full{};
  };
  static std::optional<Digests> wholeFile(const std::string& path, std::int64_t size);
  // The same digests of bytes in memory, given in pieces that follow one another (a file just
  // written from them).
  static Digests ofBytes(std::initializer_list<std::string_view> pieces);

  enum class Comparison { Same, Different, Unreadable };
  // Reads both files side by side; the digests, when asked for, are taken on the same read
  // and are whole only when the files are the same.
  static Comparison compare(const std::string& a, const std::string& b, Digest* digestOfA = nullptr,
                            Digest* digestOfB = nullptr);

  // One stored row.
  struct Entry {
    FileStamp stamp;  // size and times only
    Digest head{};
    std::optional<Digest> full;
  };
  // Every stored row (the table holds one row per hashed file of the index).
  static std::unordered_map<std::string, Entry> loadAll(Connection& db);
  static std::optional<Entry> find(Connection& db, const std::string& path);
  // Writes rows in one transaction; a row replaces the path's earlier one, unless that one was
  // taken of a later state of the file (a larger change time): a reading that lost a race with
  // a writer never takes the place of what the writer stored.
  static void store(Database& db, const std::vector<std::pair<std::string, Entry>>& rows);

  // The file's stamp and digests as it stands now; empty when it cannot be read whole or
  // changed while being read.
  static std::optional<Entry> readNow(const std::string& file);
  // A photo one of our own writers rewrote in place (or put back): what it holds now (`now`,
  // of `path` in the index) is what a content check compares with, and a change an earlier
  // check found in it is no longer held against it. Without `now` the stored digest goes, and
  // the next check takes the file as it finds it. Call inside the writer's write transaction.
  static void takeAsReference(Connection& db, const std::string& path, const std::optional<Entry>& now);

  // The digests a content check found a file no longer matches, kept as the file's reference
  // while the change stands: a later check compares with them, not with the digest it read.
  static std::unordered_map<std::string, Digest> loadMismatches(Connection& db);
  // Records changes found (a path keeps the reference it was first found with) and forgets
  // those whose files hold their reference bytes again, in one transaction.
  static void recordMismatches(Database& db, const std::vector<std::pair<std::string, Digest>>& found,
                               const std::vector<std::string>& restored);
};

}  // namespace orvane
