/*
 * Finds byte-identical files in the index and turns them into a listing of which copy to keep,
 * which to delete and which to leave as a backup. The costly half, analyse, narrows candidates by
 * size, head digest, full digest and finally a byte comparison, so each stage reads only what the
 * cheaper one before it could not tell apart. The cheap half, listing, applies a policy to that
 * analysis. Both results are cached under mutex_ and count as current only while their revision
 * equals the index's. One finder per Database lives in a registry with its own lock.
 */
#include "DuplicateFinder.h"

#include "ContentHashes.h"
#include "Revision.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <set>
#include <thread>
#include <utility>

namespace orvane {

namespace {

// In the analysis a local file has an empty volume: both this name and NULL in the index are
// mapped to "".
constexpr const char* kLocalVolume = "本机";
// Bound as ?1, with the screenshot source as ?2; a file matching either one is marked
// notPhotography.
constexpr const char* kDocumentsCategory = "文档与截屏";
constexpr const char* kScreenshotSource = "截图";

// Runs fn(0 … n-1) on a few threads; reads from the page cache or a disk both gain from it.
void parallelFor(std::size_t n, const std::function<void(std::size_t)>& fn) {
  // hardware_concurrency may return 0, which the clamp turns into 1. Three items on a 16-core
  // machine get three threads; no items fall through to the plain loop, which then does nothing.
  const std::size_t threads = std::min<std::size_t>(n, std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
  if (threads <= 1) {
    for (std::size_t i = 0; i < n; ++i) fn(i);
    return;
  }
  std::atomic<std::size_t> next{0};
  std::vector<std::thread> pool;
  pool.reserve(threads);
  for (std::size_t t = 0; t < threads; ++t) {
    pool.emplace_back([&] {
      // fetch_add hands out each index once, so callbacks may write to their own element without a
      // lock. An exception must not leave fn here, because one escaping a thread ends the process.
      for (std::size_t i; (i = next.fetch_add(1)) < n;) fn(i);
    });
  }
  for (auto& thread : pool) thread.join();
}

int depthOf(const std::string& path) { return static_cast<int>(std::count(path.begin(), path.end(), '/')); }

// One file on its way through the search.
struct Candidate {
  DuplicateFile file;
  // The file as found on disk in this search; it is stored beside the digests so that a later
  // search can tell whether they still apply.
  FileStamp stamp;
  ContentHashes::Digest head{};
  // Empty until the whole content has been digested; a stored row may hold a head without it.
  std::optional<ContentHashes::Digest> full;
  bool fresh = false;     // a digest was read in this search
  bool readable = true;
};

// Splits candidates into runs of equal key, keeping runs of two or more.
template <class Key>
std::vector<std::vector<Candidate*>> splitBy(const std::vector<Candidate*>& items, Key key) {
  std::vector<Candidate*> sorted = items;
  // The sort is stable, so members of a run stay in the order they came in. Sizes 5, 7, 5, 9 give
  // the single run 5, 5.
  std::stable_sort(sorted.begin(), sorted.end(), [&](const Candidate* a, const Candidate* b) { return key(a) < key(b); });
  std::vector<std::vector<Candidate*>> runs;
  for (std::size_t i = 0; i < sorted.size();) {
    std::size_t j = i + 1;
    while (j < sorted.size() && key(sorted[j]) == key(sorted[i])) ++j;
    if (j - i >= 2) runs.emplace_back(sorted.begin() + static_cast<std::ptrdiff_t>(i), sorted.begin() + static_cast<std::ptrdiff_t>(j));
    i = j;
  }
  return runs;
}

// Guards the map of finders only; the work inside a finder is guarded by its own mutex_.
std::mutex registryMutex;
std::map<const Database*, std::unique_ptr<DuplicateFinder>>& registry() {
  static std::map<const Database*, std::unique_ptr<DuplicateFinder>> finders;
  return finders;
}

}  // namespace

// Byte-identical files of one scope at one revision, each set in keep order.
struct DuplicateFinder::Analysis {
  std::int64_t revision = 0;
  std::vector<std::vector<DuplicateFile>> sets;
  std::int64_t rawPairs = 0;            // RAW + still shots in the scope
  std::int64_t rawPairsPhotography = 0;  // of those, photographs
};

// The cache key of a listing, for example "local/p/any". A policy field that changes the listing
// has to appear here, or two policies would share one cached result.
std::string DuplicatePolicy::key() const {
  return std::string(allVolumes ? "all" : "local") + (protectExternalBackups ? "/p" : "/-") +
         (photographyOnly ? "/photo" : "/any");
}

// Gives nothing for a path outside the listed groups, which includes sets left out because only
// protected backups remained.
std::optional<DuplicateListing::Place> DuplicateListing::placeOf(const std::string& path) const {
  const auto it = places.find(path);
  if (it == places.end()) return std::nullopt;
  return it->second;
}

DuplicateFinder::DuplicateFinder(Database& db) : db_(db) {}
DuplicateFinder::~DuplicateFinder() = default;

// Replaces an existing finder for this database, which drops its caches; references handed out
// earlier for the same database are then dangling.
DuplicateFinder& DuplicateFinder::attach(Database& db) {
  std::lock_guard lock(registryMutex);
  auto& slot = registry()[&db];
  slot = std::make_unique<DuplicateFinder>(db);
  return *slot;
}

// Creates the finder on first use. The map is keyed by address, so a Database must stay where it
// is while its finder is used.
DuplicateFinder& DuplicateFinder::of(Database& db) {
  std::lock_guard lock(registryMutex);
  auto& slot = registry()[&db];
  if (!slot) slot = std::make_unique<DuplicateFinder>(db);
  return *slot;
}

// Decides which copy survives: not external, then beside its RAW twin, then oldest mtime, then the
// shallower path ("/a/x.jpg" before "/a/b/x.jpg"). The final path comparison settles ties, so the
// choice is the same on each run.
bool DuplicateFinder::keepsBefore(const DuplicateFile& a, const DuplicateFile& b) {
  if (a.external() != b.external()) return !a.external();
  if (a.besideRawTwin != b.besideRawTwin) return a.besideRawTwin;
  if (a.mtime != b.mtime) return a.mtime < b.mtime;
  const int da = depthOf(a.path);
  const int db = depthOf(b.path);
  if (da != db) return da < db;
  return a.path < b.path;
}

// Listings already handed out stay valid, since callers hold them through shared pointers.
void DuplicateFinder::invalidate() {
  std::lock_guard lock(mutex_);
  analyses_.clear();
  listings_.clear();
}

std::shared_ptr<const DuplicateFinder::Analysis> DuplicateFinder::analyse(bool allVolumes) {
  auto analysis = std::make_shared<Analysis>();

  std::vector<Candidate> candidates;
  {
    Connection& db = db_.reader();
    // Revision and rows must come from one state of the index. The transaction ends with this
    // block, before the slow disk work; a write landing later raises the revision, and the next
    // listing call analyses again.
    ReadTransaction snapshot(db);
    analysis->revision = Revision::read(db).dbRevision;
    // Only sizes shared by two files can hold duplicates; the size index answers that alone.
    auto st = db.prepare(
        "SELECT f.path, f.name, f.dir, f.size, f.width, f.height, f.capture_time, f.camera_model, f.volume, f.mtime, "
        "(f.semantic_category = ?1 OR f.source = ?2), "
        "EXISTS (SELECT 1 FROM stacks s WHERE s.stack_id = f.stack_id AND s.raw_path IS NOT NULL AND s.raw_path <> f.path "
        "AND s.display_path = f.path) "
        "FROM files f WHERE f.online = 1 AND f.size IN (SELECT size FROM files INDEXED BY files_size "
        "WHERE online = 1 AND size > 0 GROUP BY size HAVING COUNT(*) > 1)");
    st.bind(1, kDocumentsCategory).bind(2, kScreenshotSource);
    while (st.step()) {
      Candidate c;
      c.file.path = st.text(0);
      c.file.name = st.text(1);
      c.file.dir = st.text(2);
      c.file.size = st.int64(3);
      c.file.width = st.optInt64(4);
      c.file.height = st.optInt64(5);
      c.file.captureTime = st.optText(6);
      c.file.cameraModel = st.optText(7);
      const std::string volume = st.optText(8).value_or("");
      c.file.volume = volume == kLocalVolume ? "" : volume;
      c.file.mtime = st.real(9);
      c.file.notPhotography = st.int64(10) != 0;
      c.file.besideRawTwin = st.int64(11) != 0;
      // The size test in the query counts files on all volumes, so dropping external ones here can
      // leave a file alone at its size; the later split by size removes it.
      if (!allVolumes && c.file.external()) continue;
      candidates.push_back(std::move(c));
    }
    auto pairs = db.prepare(std::string(
                                "SELECT COUNT(*), COALESCE(SUM(f.semantic_category <> ?1 AND f.source <> ?2), 0) "
                                "FROM stacks s JOIN files f ON f.path = s.display_path "
                                "WHERE s.raw_path IS NOT NULL AND s.raw_path <> s.display_path AND f.online = 1") +
                            (allVolumes ? "" : " AND (f.volume IS NULL OR f.volume = ?3)"));
    pairs.bind(1, kDocumentsCategory).bind(2, kScreenshotSource);
    // ?3 is part of the SQL only in the local scope, so it is bound only then.
    if (!allVolumes) pairs.bind(3, kLocalVolume);
    if (pairs.step()) {
      analysis->rawPairs = pairs.int64(0);
      analysis->rawPairsPhotography = pairs.int64(1);
    }
  }

  // What the disk says now; the index may lag behind it.
  parallelFor(candidates.size(), [&](std::size_t i) {
    Candidate& c = candidates[i];
    const auto stamp = FileStamp::of(c.file.path);
    // A file that is gone or whose size differs from the index is left out, since its indexed size
    // no longer describes it.
    c.readable = stamp && stamp->size == c.file.size;
    if (c.readable) c.stamp = *stamp;
  });
  // Holds pointers into candidates, as do the later lists, so that vector must not grow from here
  // on.
  std::vector<Candidate*> live;
  for (auto& c : candidates) {
    if (c.readable) live.push_back(&c);
  }
  // Hard links are one file under two names: only the first (in keep order) counts.
  std::sort(live.begin(), live.end(), [](const Candidate* a, const Candidate* b) { return keepsBefore(a->file, b->file); });
  {
    std::set<std::pair<dev_t, ino_t>> seen;
    // insert reports false for a device and inode already seen. Deleting a second name of the same
    // file would free no space, yet its size would count as reclaimable.
    std::erase_if(live, [&](const Candidate* c) { return !seen.insert({c->stamp.device, c->stamp.inode}).second; });
  }

  const auto stored = ContentHashes::loadAll(db_.reader());
  std::vector<Candidate*> needHead;
  for (Candidate* c : live) {
    const auto it = stored.find(c->file.path);
    // Stored digests are reused only while the stamp still matches the disk; otherwise the file is
    // read again.
    if (it != stored.end() && it->second.stamp.sameContentKey(c->stamp)) {
      c->head = it->second.head;
      c->full = it->second.full;
    } else {
      needHead.push_back(c);
    }
  }
  // A file alone at its size (after the scope and the disk had their say) needs no digest.
  std::vector<Candidate*> sized;
  for (auto& run : splitBy(live, [](const Candidate* c) { return c->file.size; })) {
    sized.insert(sized.end(), run.begin(), run.end());
  }
  {
    const std::set<Candidate*> wanted(sized.begin(), sized.end());
    std::erase_if(needHead, [&](Candidate* c) { return !wanted.count(c); });
  }
  parallelFor(needHead.size(), [&](std::size_t i) {
    Candidate* c = needHead[i];
    const auto head = ContentHashes::headDigest(c->file.path, c->file.size);
    c->fresh = true;
    c->readable = head.has_value();
    if (head) c->head = *head;
  });
  std::erase_if(sized, [](const Candidate* c) { return !c->readable; });

  // The size is part of the key, so equal heads of files with different sizes never share a run.
  std::vector<std::vector<Candidate*>> headRuns =
      splitBy(sized, [](const Candidate* c) { return std::make_pair(c->file.size, c->head); });
  std::vector<Candidate*> needFull;
  for (auto& run : headRuns) {
    for (Candidate* c : run) {
      if (c->full) continue;
      if (c->file.size <= ContentHashes::kHeadBytes) {
        c->full = c->head;  // the head is the whole file
        // Marks the row for storing with its full digest, even when the head itself came from the
        // store.
        c->fresh = true;
      } else {
        needFull.push_back(c);
      }
    }
  }
  parallelFor(needFull.size(), [&](std::size_t i) {
    Candidate* c = needFull[i];
    c->full = ContentHashes::fullDigest(c->file.path, c->file.size);
    c->fresh = true;
    c->readable = c->full.has_value();
  });

  // Equal digests, then equal bytes: a file hashed in this search is compared with one
  // already confirmed (or, when all are new, with the first), so the digest alone never
  // decides.
  std::vector<std::vector<Candidate*>> sets;
  for (auto& run : headRuns) {
    // A file that could not be read drops out; if that leaves one member, splitBy returns no run
    // for it.
    std::erase_if(run, [](const Candidate* c) { return !c->readable || !c->full; });
    for (auto& same : splitBy(run, [](const Candidate* c) { return *c->full; })) {
      std::sort(same.begin(), same.end(), [](const Candidate* a, const Candidate* b) { return keepsBefore(a->file, b->file); });
      sets.push_back(std::move(same));
    }
  }
  struct Check {
    Candidate* member;
    Candidate* reference;
    bool same = false;
  };
  std::vector<Check> checks;
  for (auto& set : sets) {
    // A member that is not fresh took both digests from the store. A set of four with one such
    // member needs three comparisons, and a set without fresh members needs none.
    const auto confirmed = std::find_if(set.begin(), set.end(), [](const Candidate* c) { return !c->fresh; });
    Candidate* reference = confirmed != set.end() ? *confirmed : set.front();
    for (Candidate* c : set) {
      if (c != reference && c->fresh) checks.push_back({c, reference});
    }
  }
  parallelFor(checks.size(), [&](std::size_t i) {
    // Any result other than Same counts as different, so a doubtful file is never offered for
    // deletion.
    checks[i].same = ContentHashes::compare(checks[i].member->file.path, checks[i].reference->file.path) ==
                     ContentHashes::Comparison::Same;
  });
  std::set<const Candidate*> differing;
  for (const auto& check : checks) {
    if (!check.same) differing.insert(check.member);
  }

  std::vector<std::pair<std::string, ContentHashes::Entry>> rows;
  for (Candidate* c : sized) {
    // Differing files are not stored, so the next search hashes and compares them again. Files
    // that got no further than the head are stored without a full digest, which still saves that
    // read.
    if (!c->fresh || !c->readable || differing.count(c)) continue;
    rows.emplace_back(c->file.path, ContentHashes::Entry{c->stamp, c->head, c->full});
  }
  ContentHashes::store(db_, rows);

  for (auto& set : sets) {
    std::vector<DuplicateFile> files;
    for (Candidate* c : set) {
      // Moves the file data out, so the rows above must be built first. Keep order is preserved,
      // and listing relies on it when it takes the first member as the kept copy.
      if (!differing.count(c)) files.push_back(std::move(c->file));
    }
    if (files.size() >= 2) analysis->sets.push_back(std::move(files));
  }
  return analysis;
}

std::shared_ptr<const DuplicateListing> DuplicateFinder::listing(const DuplicatePolicy& policy) {
  // Held through a whole analysis, so simultaneous callers wait for one search instead of each
  // starting their own.
  std::lock_guard lock(mutex_);
  const std::int64_t revision = Revision::read(db_.reader()).dbRevision;
  const std::string key = policy.key();
  if (const auto it = listings_.find(key); it != listings_.end() && it->second->revision == revision) return it->second;

  // One analysis per scope serves each policy with that scope; backup protection and the
  // photography filter are applied below without touching the disk.
  auto& analysis = analyses_[policy.allVolumes];
  if (!analysis || analysis->revision != revision) analysis = analyse(policy.allVolumes);

  auto listing = std::make_shared<DuplicateListing>();
  // Taken from the analysis, not from the revision read above, because the index may have moved on
  // between the two reads.
  listing->revision = analysis->revision;
  // Shares ownership of the analysis, because the groups hold plain pointers into its sets.
  listing->files = analysis;
  listing->protectedFormatCount = policy.photographyOnly ? analysis->rawPairsPhotography : analysis->rawPairs;
  for (const auto& set : analysis->sets) {
    std::vector<const DuplicateFile*> members;
    for (const auto& f : set) {
      if (!policy.photographyOnly || !f.notPhotography) members.push_back(&f);
    }
    if (members.size() < 2) continue;
    DuplicateGroup group;
    group.keep = members.front();
    // Every user volume keeps one copy: the kept copy itself when it lies there.
    std::set<std::string> backedUp;
    if (group.keep->external()) backedUp.insert(group.keep->volume);
    for (std::size_t i = 1; i < members.size(); ++i) {
      const DuplicateFile* f = members[i];
      // The insert comes last, so a volume is recorded only when a copy is really protected. With
      // a local kept copy and others on A, A and B, the first on A and the one on B are protected
      // and the second on A is redundant. If the kept copy lies on A, the other copies there are
      // redundant.
      if (policy.protectExternalBackups && f->external() && backedUp.insert(f->volume).second) {
        group.protectedBackups.push_back(f);
      } else {
        group.toDelete.push_back(f);
        group.reclaimBytes += f->size;
      }
    }
    // Nothing can be deleted here, so the set is only counted and its paths get no place.
    if (group.toDelete.empty()) {
      ++listing->backupOnlyGroups;
      continue;
    }
    listing->reclaimBytes += group.reclaimBytes;
    listing->groups.push_back(std::move(group));
  }
  std::sort(listing->groups.begin(), listing->groups.end(), [](const DuplicateGroup& a, const DuplicateGroup& b) {
    if (a.reclaimBytes != b.reclaimBytes) return a.reclaimBytes > b.reclaimBytes;
    return a.keep->path < b.keep->path;
  });
  // Places store group indexes, so they can be filled only after the sort.
  for (std::size_t g = 0; g < listing->groups.size(); ++g) {
    const DuplicateGroup& group = listing->groups[g];
    listing->places.emplace(group.keep->path, DuplicateListing::Place{g, DuplicateListing::Role::Keep});
    for (const auto* f : group.toDelete) listing->places.emplace(f->path, DuplicateListing::Place{g, DuplicateListing::Role::Redundant});
    for (const auto* f : group.protectedBackups) {
      listing->places.emplace(f->path, DuplicateListing::Place{g, DuplicateListing::Role::Backup});
    }
  }
  // Listings of older revisions are of no use any more.
  std::erase_if(listings_, [&](const auto& entry) { return entry.second->revision != listing->revision; });
  listings_[key] = listing;
  return listing;
}

}  // namespace orvane
