#include "content/DuplicateFinder.h"

#include "base/Parallel.h"
#include "base/PathText.h"
#include "content/ContentHashes.h"
#include "index/Revision.h"

#include <algorithm>
#include <set>
#include <utility>

namespace orvane {

namespace {

constexpr const char* kLocalVolume = "本机";
constexpr const char* kDocumentsCategory = "文档与截屏";
constexpr const char* kScreenshotSource = "截图";


int depthOf(const std::string& path) { return static_cast<int>(std::count(path.begin(), path.end(), '/')); }

// One file on its way through the search.
struct Candidate {
  DuplicateFile file;
  FileStamp stamp;
  ContentHashes::Digest head{};
  std::optional<ContentHashes::Digest> full;
  bool fresh = false;     // a digest was read in this search
  bool readable = true;
};

// Splits candidates into runs of equal key, keeping runs of two or more.
template <class Key>
std::vector<std::vector<Candidate*>> splitBy(const std::vector<Candidate*>& items, Key key) {
  std::vector<Candidate*> sorted = items;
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

std::string DuplicatePolicy::key() const {
  std::string key = std::string(allVolumes ? "all" : "local") + (protectExternalBackups ? "/p" : "/-") +
                    (photographyOnly ? "/photo" : "/any");
  for (const auto& folder : backups.folders()) key += '\0' + folder;
  return key;
}

std::optional<DuplicateListing::Place> DuplicateListing::placeOf(const std::string& path) const {
  const auto it = places.find(path);
  if (it == places.end()) return std::nullopt;
  return it->second;
}

DuplicateFinder::DuplicateFinder(Database& db) : db_(db) {}
DuplicateFinder::~DuplicateFinder() = default;

DuplicateFinder& DuplicateFinder::attach(Database& db) {
  std::lock_guard lock(registryMutex);
  auto& slot = registry()[&db];
  slot = std::make_unique<DuplicateFinder>(db);
  return *slot;
}

DuplicateFinder& DuplicateFinder::of(Database& db) {
  std::lock_guard lock(registryMutex);
  auto& slot = registry()[&db];
  if (!slot) slot = std::make_unique<DuplicateFinder>(db);
  return *slot;
}

bool DuplicateFinder::keepsBefore(const DuplicateFile& a, const DuplicateFile& b) {
  if (a.external() != b.external()) return !a.external();
  if (a.besideRawTwin != b.besideRawTwin) return a.besideRawTwin;
  // Copies in a backup keep the name and often the time of the file they copy.
  const bool aBackup = BackupPlaces::namedAsBackup(a.path);
  const bool bBackup = BackupPlaces::namedAsBackup(b.path);
  if (aBackup != bBackup) return bBackup;
  if (a.mtime != b.mtime) return a.mtime < b.mtime;
  if (a.indexOrder != b.indexOrder) return a.indexOrder < b.indexOrder;
  const int da = depthOf(a.path);
  const int db = depthOf(b.path);
  if (da != db) return da < db;
  return a.path < b.path;
}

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
    ReadTransaction snapshot(db);
    analysis->revision = Revision::read(db).dbRevision;
    // Only sizes shared by two files can hold duplicates: the sizes come from their index alone,
    // and only the rows of those sizes are read. The rest of a file's record is read once it is
    // in a set.
    auto st = db.prepare(
        "SELECT f.path, f.size, f.volume, f.mtime, (f.semantic_category = ?1 OR f.source = ?2), f.id, "
        "EXISTS (SELECT 1 FROM stacks s WHERE s.stack_id = f.stack_id AND s.raw_path IS NOT NULL AND s.raw_path <> f.path "
        "AND s.display_path = f.path) "
        "FROM files f INDEXED BY files_size WHERE f.online = 1 AND f.size IN (SELECT size FROM files INDEXED BY "
        "files_size WHERE online = 1 AND size > 0 GROUP BY size HAVING COUNT(*) > 1)");
    st.bind(1, kDocumentsCategory).bind(2, kScreenshotSource);
    while (st.step()) {
      Candidate c;
      c.file.path = st.text(0);
      c.file.size = st.int64(1);
      const std::string volume = st.optText(2).value_or("");
      c.file.volume = volume == kLocalVolume ? "" : volume;
      c.file.mtime = st.real(3);
      c.file.notPhotography = st.int64(4) != 0;
      c.file.indexOrder = st.int64(5);
      c.file.besideRawTwin = st.int64(6) != 0;
      if (!allVolumes && c.file.external()) continue;
      candidates.push_back(std::move(c));
    }
    auto pairs = db.prepare(std::string(
                                "SELECT COUNT(*), COALESCE(SUM(f.semantic_category <> ?1 AND f.source <> ?2), 0) "
                                "FROM stacks s JOIN files f ON f.path = s.display_path "
                                "WHERE s.raw_path IS NOT NULL AND s.raw_path <> s.display_path AND f.online = 1") +
                            (allVolumes ? "" : " AND (f.volume IS NULL OR f.volume = ?3)"));
    pairs.bind(1, kDocumentsCategory).bind(2, kScreenshotSource);
    if (!allVolumes) pairs.bind(3, kLocalVolume);
    if (pairs.step()) {
      analysis->rawPairs = pairs.int64(0);
      analysis->rawPairsPhotography = pairs.int64(1);
    }
  }

  // What the disk says now; the index may lag behind it.
  parallelFor(0, candidates.size(), [&](std::size_t i) {
    Candidate& c = candidates[i];
    const auto stamp = FileStamp::of(c.file.path);
    c.readable = stamp && stamp->size == c.file.size;
    if (c.readable) c.stamp = *stamp;
  });
  std::vector<Candidate*> live;
  for (auto& c : candidates) {
    if (c.readable) live.push_back(&c);
  }
  // Hard links are one file under two names: only the first (in keep order) counts.
  std::sort(live.begin(), live.end(), [](const Candidate* a, const Candidate* b) { return keepsBefore(a->file, b->file); });
  {
    std::set<std::pair<dev_t, ino_t>> seen;
    std::erase_if(live, [&](const Candidate* c) { return !seen.insert({c->stamp.device, c->stamp.inode}).second; });
  }

  const auto stored = ContentHashes::loadAll(db_.reader());
  std::vector<Candidate*> needHead;
  for (Candidate* c : live) {
    const auto it = stored.find(c->file.path);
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
  parallelFor(0, needHead.size(), [&](std::size_t i) {
    Candidate* c = needHead[i];
    const auto head = ContentHashes::headDigest(c->file.path, c->file.size);
    c->fresh = true;
    c->readable = head.has_value();
    if (head) c->head = *head;
  });
  std::erase_if(sized, [](const Candidate* c) { return !c->readable; });

  // Files of one size and head are compared byte for byte with one of them, each file's digest
  // taken on that same read, so one read of a file settles both. Two files whose digests an
  // earlier search confirmed are not read again: their digests decide. Files unlike the one
  // they were compared with try again among themselves.
  std::vector<std::vector<Candidate*>> pending =
      splitBy(sized, [](const Candidate* c) { return std::make_pair(c->file.size, c->head); });
  std::vector<std::vector<Candidate*>> sets;
  while (!pending.empty()) {
    struct Check {
      Candidate* member;
      Candidate* reference;
      ContentHashes::Comparison result = ContentHashes::Comparison::Unreadable;
      ContentHashes::Digest memberDigest{};
      ContentHashes::Digest referenceDigest{};
    };
    std::vector<Check> checks;
    std::vector<Candidate*> references;
    for (auto& run : pending) {
      const auto known = std::find_if(run.begin(), run.end(), [](const Candidate* c) { return c->full && !c->fresh; });
      Candidate* reference = known != run.end() ? *known : run.front();
      references.push_back(reference);
      for (Candidate* c : run) {
        const bool bothKnown = c->full && !c->fresh && reference->full && !reference->fresh;
        if (c != reference && !bothKnown) checks.push_back({c, reference});
      }
    }
    parallelFor(0, checks.size(), [&](std::size_t i) {
      Check& k = checks[i];
      k.result = ContentHashes::compare(k.member->file.path, k.reference->file.path, &k.memberDigest,
                                        k.reference->full ? nullptr : &k.referenceDigest);
    });
    std::map<const Candidate*, ContentHashes::Comparison> outcome;
    for (const Check& k : checks) {
      outcome[k.member] = k.result;
      if (k.result != ContentHashes::Comparison::Same) continue;
      k.member->full = k.memberDigest;
      k.member->fresh = true;
      if (!k.reference->full) {
        k.reference->full = k.referenceDigest;
        k.reference->fresh = true;
      }
    }
    std::vector<std::vector<Candidate*>> next;
    for (size_t r = 0; r < pending.size(); ++r) {
      Candidate* reference = references[r];
      std::vector<Candidate*> same{reference};
      std::vector<Candidate*> unlike;
      for (Candidate* c : pending[r]) {
        if (c == reference) continue;
        const auto it = outcome.find(c);
        if (it == outcome.end()) {
          (*c->full == *reference->full ? same : unlike).push_back(c);
        } else if (it->second == ContentHashes::Comparison::Same) {
          same.push_back(c);
        } else if (it->second == ContentHashes::Comparison::Different) {
          unlike.push_back(c);
        } else {
          c->readable = false;
        }
      }
      if (same.size() >= 2) {
        std::sort(same.begin(), same.end(), [](const Candidate* a, const Candidate* b) { return keepsBefore(a->file, b->file); });
        sets.push_back(std::move(same));
      }
      if (unlike.size() >= 2) next.push_back(std::move(unlike));
    }
    pending = std::move(next);
  }

  std::vector<std::pair<std::string, ContentHashes::Entry>> rows;
  for (Candidate* c : sized) {
    if (c->fresh && c->readable) rows.emplace_back(c->file.path, ContentHashes::Entry{c->stamp, c->head, c->full});
  }
  ContentHashes::store(db_, rows);

  Connection& db = db_.reader();
  ReadTransaction snapshot(db);
  auto details = db.prepare("SELECT name, dir, width, height, capture_time, camera_model FROM files WHERE path = ?");
  for (auto& set : sets) {
    std::vector<DuplicateFile> files;
    for (Candidate* c : set) {
      details.reset();
      details.bind(1, c->file.path);
      if (!details.step()) continue;  // left the index meanwhile
      c->file.name = details.text(0);
      c->file.dir = details.text(1);
      c->file.width = details.optInt64(2);
      c->file.height = details.optInt64(3);
      c->file.captureTime = details.optText(4);
      c->file.cameraModel = details.optText(5);
      files.push_back(std::move(c->file));
    }
    if (files.size() >= 2) analysis->sets.push_back(std::move(files));
  }
  return analysis;
}

std::shared_ptr<const std::vector<std::vector<DuplicateFile>>> DuplicateFinder::identicalSets(bool allVolumes) {
  std::lock_guard lock(mutex_);
  const std::int64_t revision = Revision::read(db_.reader()).dbRevision;
  auto& analysis = analyses_[allVolumes];
  if (!analysis || analysis->revision != revision) analysis = analyse(allVolumes);
  return {analysis, &analysis->sets};
}

std::shared_ptr<const DuplicateListing> DuplicateFinder::listing(const DuplicatePolicy& policy) {
  std::lock_guard lock(mutex_);
  const std::int64_t revision = Revision::read(db_.reader()).dbRevision;
  const std::string key = policy.key();
  if (const auto it = listings_.find(key); it != listings_.end() && it->second->revision == revision) return it->second;

  auto& analysis = analyses_[policy.allVolumes];
  if (!analysis || analysis->revision != revision) analysis = analyse(policy.allVolumes);

  auto listing = std::make_shared<DuplicateListing>();
  listing->revision = analysis->revision;
  listing->files = analysis;
  listing->protectedFormatCount = policy.photographyOnly ? analysis->rawPairsPhotography : analysis->rawPairs;
  for (const auto& set : analysis->sets) {
    std::vector<const DuplicateFile*> members;
    for (const auto& f : set) {
      if (!policy.photographyOnly || !f.notPhotography) members.push_back(&f);
    }
    if (members.size() < 2) continue;
    // A copy in a backup place never stays while one outside them exists, whichever the index
    // learnt first: the working copy stays, the others keep their order.
    const auto working = std::find_if(members.begin(), members.end(),
                                      [&](const DuplicateFile* f) { return !policy.backups.holds(f->path); });
    if (working != members.end()) std::rotate(members.begin(), working, std::next(working));
    DuplicateGroup group;
    group.keep = members.front();
    // With protection, every copy on a user volume is a backup the search never offers; a
    // copy in a backup the user keeps on purpose is shown, but only the user's own pick moves it.
    for (std::size_t i = 1; i < members.size(); ++i) {
      const DuplicateFile* f = members[i];
      if (policy.protectExternalBackups && f->external()) {
        group.protectedBackups.push_back(f);
      } else if (policy.backups.holds(f->path)) {
        group.keptBackups.push_back(f);
      } else {
        group.toDelete.push_back(f);
        group.reclaimBytes += f->size;
      }
    }
    if (group.toDelete.empty() && group.keptBackups.empty()) {
      ++listing->backupOnlyGroups;
      continue;
    }
    listing->keptBackupFiles += static_cast<std::int64_t>(group.keptBackups.size());
    listing->reclaimBytes += group.reclaimBytes;
    listing->groups.push_back(std::move(group));
  }
  std::sort(listing->groups.begin(), listing->groups.end(), [](const DuplicateGroup& a, const DuplicateGroup& b) {
    if (a.reclaimBytes != b.reclaimBytes) return a.reclaimBytes > b.reclaimBytes;
    return a.keep->path < b.keep->path;
  });
  for (std::size_t g = 0; g < listing->groups.size(); ++g) {
    const DuplicateGroup& group = listing->groups[g];
    listing->places.emplace(group.keep->path, DuplicateListing::Place{g, DuplicateListing::Role::Keep});
    for (const auto* f : group.toDelete) listing->places.emplace(f->path, DuplicateListing::Place{g, DuplicateListing::Role::Redundant});
    for (const auto* f : group.protectedBackups) {
      listing->places.emplace(f->path, DuplicateListing::Place{g, DuplicateListing::Role::Backup});
    }
    for (const auto* f : group.keptBackups) {
      listing->places.emplace(f->path, DuplicateListing::Place{g, DuplicateListing::Role::KeptBackup});
    }
  }
  // Listings of older revisions are of no use any more.
  std::erase_if(listings_, [&](const auto& entry) { return entry.second->revision != listing->revision; });
  listings_[key] = listing;
  return listing;
}

}  // namespace orvane
