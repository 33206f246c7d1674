#pragma once

#include "index/Database.h"
#include "index/KeptReading.h"
#include "index/ScanPipeline.h"
#include "index/Scanner.h"
#include "media/MediaProbe.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

namespace orvane {

class Job;

// What one indexing call did.
struct IndexSummary {
  std::int64_t seen = 0;       // media files found
  std::int64_t added = 0;
  std::int64_t updated = 0;    // re-read because size or mtime changed
  std::int64_t unchanged = 0;  // same size and mtime: not read again
  std::int64_t removed = 0;
  std::int64_t wentOffline = 0;  // missing because their volume is not mounted: kept, offline
  std::int64_t backOnline = 0;   // offline files found on disk again
  std::int64_t unreadable = 0;  // could not be opened; not indexed
  std::int64_t nonUtf8Names = 0;
  std::int64_t emptyFiles = 0;
  std::int64_t tooLongPaths = 0;
  std::int64_t batches = 0;  // write transactions that raised the revision

  IndexSummary& operator+=(const IndexSummary& other);
};

// The photo index: roots, files and stacks. Every change lands in batches, each one write
// transaction that raises the database revision with the domains it touched. Safe to use
// from several threads; writes are serialised by the database.
class Indexer {
 public:
  Indexer(Database& db, const std::string& serviceDataDir);

  // The folders no walk enters: the desktop Trash and the program's own data, state and
  // cache folders (hidden folders are skipped anyway, but XDG folders may be elsewhere).
  static std::vector<std::string> excludedFolders(const std::string& serviceDataDir);

  // Adds or updates a persistent root ("custom", "full_mac", "full_disk" …), online.
  void registerRoot(const std::string& path, const std::string& mode, const std::string& label);
  std::vector<std::string> rootPaths();

  // Walks a root completely: new and changed files are read, unchanged ones are not, and
  // files that are gone leave the index, except those on a user volume that is not mounted
  // now, which stay offline until it is back. job (may be null) gets progress and is polled
  // for stop.
  IndexSummary scanRoot(const std::string& root, Job* job);
  // The same for one folder inside the roots, for the file watcher; a folder that no walk of
  // the roots comes to (see PathGuard::walkReaches) only has its entries taken out.
  IndexSummary rescanFolder(const std::string& folder);
  // Whether a walk of root takes in folder, so a walk of folder in the same pass is redundant.
  bool walkReaches(const std::string& root, const std::string& folder) const {
    return scanner_.reaches(root, folder);
  }
  // Single paths from the file watcher: existing media files that a walk of the roots would
  // find are upserted (when changed), missing ones removed (or kept offline, as above);
  // other paths are ignored. A file with a kept reading (by path) that it still stands for
  // is listed from that reading rather than read again.
  IndexSummary indexPaths(const std::vector<std::string>& paths,
                          const std::unordered_map<std::string, KeptReading>& kept = {});
  IndexSummary removePaths(const std::vector<std::string>& paths);

  // The word of the "sources" facet for a file: "微信", "截图", "相机" or "其他".
  static std::string sourceFor(const std::string& path, const std::optional<std::string>& cameraModel);
  // A modification time (seconds since 1970) in the capture-time form, local wall time: what
  // places a photo without a capture time on the timeline.
  static std::string wallTime(double seconds);
  // The stack identity of a display file: stable for as long as that file leads its stack.
  static std::string stackIdFor(const std::string& displayPath);
  // Rebuilds the stacks of the given shot groups after their files changed in place (a new
  // capture time moves a stack on the timeline). Call inside a write transaction.
  static void restackGroups(Connection& db, const std::set<std::string>& groupKeys);
  // A file's capture time after an edit of it (none: its file time places it), with the shot
  // group it moves in added to `groups` for restackGroups(). Call inside a write transaction.
  static void setCaptureTime(Connection& db, const std::string& path, const std::optional<std::string>& exifTime,
                             std::set<std::string>& groups);
  // Lists an indexed file (`path`, read at `file`) with its size and modification time as they
  // stand now: a photo our own writer rewrote in place is then not taken for another program's
  // change. Call inside a write transaction.
  static void restamp(Connection& db, const std::string& path, const std::string& file);

 private:
  struct Probed;
  struct Known {
    std::int64_t size;
    double mtime;
    bool online;
  };

  IndexSummary walkAndIndex(const std::string& folder, Job* job, bool markRootScanned);
  // One write transaction; during a scan, one that finds the disk full is tried again until
  // it succeeds or the scan is stopped.
  void write(const std::function<void(Connection&)>& fn, Database::Abandon abandon = Database::Abandon::never,
             Database::LogCopy copy = Database::LogCopy::atCommitWhenLong);
  // bulk: the files are new to the index and at least as many as it holds (see writeBatch).
  void indexProbed(std::vector<Probed>& pending, Job* job, IndexSummary& summary, bool bulk = false);
  std::int64_t fileCount();
  // Whether the index holds the folder or anything under it.
  bool holdsUnder(const std::string& folder);
  // Files that vanished since the walk are left out; known ones among them go to vanished.
  // A bulk batch drops the secondary indexes, writes its rows and builds them again, all in
  // its one transaction. readUpTo(n, patience) waits until the batch's first n files are
  // read; the batch is written as it is read, and ends early at a run that is late. Returns
  // how many of the batch's files it took.
  using ReadUpTo = std::function<ScanPipeline::Readiness(size_t, std::chrono::milliseconds)>;
  size_t writeBatch(std::span<const Probed> batch, IndexSummary& summary, std::vector<std::string>& vanished, bool bulk,
                    const ReadUpTo& readUpTo);
  // Reads a file's metadata and works out what its row holds besides (mounts: the mount
  // points of user volumes).
  static void readFile(Probed& p, const std::vector<std::string>& mounts);
  // Takes the candidates that are really gone from the disk out of the index, or marks them
  // offline when they lie on a user volume that is not mounted now.
  void removeGone(const std::vector<std::string>& candidates, IndexSummary& summary);
  void removePathsNow(const std::vector<std::string>& paths, bool withContents, IndexSummary& summary);
  void setOnline(const std::vector<std::string>& paths, bool online, IndexSummary& summary);

  Database& db_;
  Scanner scanner_;
  unsigned threads_;
  Job* activeJob_ = nullptr;  // the scan this indexer runs for, if any
};

}  // namespace orvane
