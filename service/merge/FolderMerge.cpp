/*
 * Finds folders that hold the same photos, plans the merge of one into another and makes the
 * checked copies. Pairs come from the sets of identical files a DuplicateFinder supplies, while a
 * plan walks both folders on disk and asks the index which source files belong to the library.
 * copyVerified takes one MergeFile of a plan and uses its stamp to notice a source changed since.
 * Temporaries carry a common name prefix and a file lock: plan skips them in the target, and
 * removeLeftovers deletes those nobody has locked.
 */
#include "merge/FolderMerge.h"

#include "base/PathText.h"
#include "base/Volumes.h"
#include "base/PosixFile.h"
#include "base/SafeFiles.h"
#include "http/RequestBody.h"
#include "index/Indexer.h"
#include "index/PathGuard.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace orvane {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kChunk = 1 << 20;
constexpr std::size_t kMaxExamples = 5;
constexpr std::size_t kMaxPreviews = 4;
constexpr int kMaxNameAttempts = 10000;

constexpr const char* kLocalVolume = "本机";
// A source that can no longer be read or found: on a card, most often one pulled out.
constexpr const char* kSourceUnreadable = "无法读取源文件（储存卡可能已拔出），未复制。";

FolderMerge::SourceReadHook& sourceReadHookSlot() {
  static FolderMerge::SourceReadHook hook;
  return hook;
}
FolderMerge::SourceReadHook sourceReadHook() { return sourceReadHookSlot(); }

// The user volume a folder lies on, as the index names it ("" on this computer's own disks):
// the volume of its indexed files, else that of the mount table.
std::string driveOf(Connection& db, const std::string& folder) {
  // '0' is the character right after '/' in ASCII, so the range from "/a/b/" to "/a/b0" holds the
  // folders below /a/b but not a neighbour such as /a/bc.
  auto st = db.prepare("SELECT volume FROM files WHERE dir = ?1 OR (dir > ?1 || '/' AND dir < ?1 || '0') LIMIT 1");
  st.bind(1, folder);
  std::string volume;
  if (st.step()) {
    volume = st.optText(0).value_or("");
  } else {
    for (const auto& mount : Volumes::mountPoints()) {
      if (isUnder(folder, mount)) {
        volume = lastPathComponent(mount);
        break;
      }
    }
  }
  return volume == kLocalVolume ? "" : volume;
}

std::string reasonFor(int err) {
  switch (err) {
    case ENOSPC:
    case EDQUOT:
      return "目标磁盘空间不足，文件未复制。";
    case EFBIG:
      // A FAT-formatted drive takes no file of 4 GB or more, however much room it has.
      return "文件超过目标磁盘所能存放的单个文件大小（如 FAT32 的 4 GB），未复制。";
    case EACCES:
    case EPERM:
      return "没有权限写入目标文件夹。";
    case EROFS:
      return "目标磁盘为只读。";
    case ENOENT:
      return "文件不存在。";
    case EIO:
      return "读写磁盘时出错。";
    default:
      return "无法复制文件：" + errnoText(err);
  }
}

// Rewinds first, because a descriptor just written stands at its end. A failed seek or read sets
// ok to false and the digest then covers only part of the file, so ok must be tested first. An
// empty file is a success with the digest of no bytes.
XXH128_hash_t digestOfOpenFile(int fd, bool& ok) {
  XXH3_state_t state;
  XXH3_128bits_reset(&state);
  auto buffer = std::make_unique<char[]>(kChunk);
  ok = ::lseek(fd, 0, SEEK_SET) == 0;
  while (ok) {
    const ssize_t n = readFull(fd, buffer.get(), kChunk);
    if (n < 0) ok = false;
    if (n <= 0) break;
    XXH3_128bits_update(&state, buffer.get(), static_cast<std::size_t>(n));
  }
  return XXH3_128bits_digest(&state);
}

// "IMG_1.JPG", then "IMG_1 (2).JPG", "IMG_1 (3).JPG" …
std::string candidateName(const std::string& name, int attempt) {
  if (attempt == 1) return name;
  const auto dot = name.rfind('.');
  const std::string number = " (" + std::to_string(attempt) + ")";
  // A name without a dot, or whose only dot leads it, has no extension to keep: ".nomedia" becomes
  // ".nomedia (2)", while "a.tar.gz" becomes "a.tar (2).gz".
  if (dot == std::string::npos || dot == 0) return name + number;
  return name.substr(0, dot) + number + name.substr(dot);
}

// Creates the missing folders of path; false when one cannot be made.
bool makeFolders(const std::string& path) {
  std::error_code ec;
  fs::create_directories(path, ec);
  struct stat st {};
  // ec goes unread because this check decides: a folder that was already there is a success, and a
  // link as the last component is a failure even when it leads to a folder.
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The entries below a folder, links not followed: regular files, and everything else that
// is neither a folder nor a regular file (links, sockets …).
struct Walk {
  std::vector<std::pair<std::string, FileStamp>> files;
  std::vector<std::string> others;
  bool complete = true;
};

Walk walk(const std::string& folder, bool skipOwnTemps) {
  Walk out;
  std::error_code ec;
  fs::recursive_directory_iterator it(folder, fs::directory_options::none, ec);
  if (ec) {
    out.complete = false;
    return out;
  }
  for (const fs::recursive_directory_iterator end; it != end; it.increment(ec)) {
    if (ec) {
      out.complete = false;
      break;
    }
    const std::string path = it->path().string();
    const auto status = it->symlink_status(ec);
    if (ec) {
      out.complete = false;
      continue;
    }
    if (fs::is_directory(status)) continue;
    // Skipped in the target, so an unfinished copy is not taken for a twin. The source is walked
    // without skipping, so a temporary lying there still counts as content of the folder.
    if (skipOwnTemps && lastPathComponent(path).rfind(FolderMerge::kTempPrefix, 0) == 0) continue;
    const auto stamp = fs::is_regular_file(status) ? FileStamp::of(path) : std::nullopt;
    if (stamp) {
      out.files.emplace_back(path, *stamp);
    } else {
      out.others.push_back(path);
    }
  }
  return out;
}

std::string relativeTo(const std::string& path, const std::string& folder) {
  // Cuts the folder and its slash: /p/src/a/1.jpg below /p/src gives a/1.jpg. The folder must come
  // without a trailing slash and the path must lie under it; neither is checked here.
  return path.size() > folder.size() + 1 ? path.substr(folder.size() + 1) : lastPathComponent(path);
}

// Whether two files hold the same bytes: stored digests decide when both files are unchanged
// since they were taken (a search confirmed them byte for byte); otherwise both are read.
ContentHashes::Comparison sameContent(Connection& db, const std::string& a, const FileStamp& stampA,
                                      const std::string& b, const FileStamp& stampB) {
  const auto storedA = ContentHashes::find(db, a);
  const auto storedB = ContentHashes::find(db, b);
  // A stored digest counts only while the stamp kept with it still matches the file; a missing
  // full digest or a change to either file sends both to a real read.
  if (storedA && storedB && storedA->full && storedB->full && storedA->stamp.sameContentKey(stampA) &&
      storedB->stamp.sameContentKey(stampB)) {
    return *storedA->full == *storedB->full ? ContentHashes::Comparison::Same : ContentHashes::Comparison::Different;
  }
  return ContentHashes::compare(a, b);
}

struct FolderCounts {
  std::int64_t photos = 0;
  std::int64_t raws = 0;
  std::int64_t bytes = 0;
  std::int64_t hashed = 0;
};

// Counts only online files directly in the folder, as dir is matched exactly; subfolders are left
// out. COALESCE turns the NULL that SUM gives over no rows into 0.
FolderCounts countsOf(Connection& db, const std::string& folder) {
  FolderCounts counts;
  auto st = db.prepare(
      "SELECT COUNT(*), COALESCE(SUM(is_raw), 0), COALESCE(SUM(size), 0), "
      "COALESCE(SUM(EXISTS (SELECT 1 FROM content_hashes h WHERE h.path = f.path AND h.full_hash IS NOT NULL)), 0) "
      "FROM files f WHERE dir = ? AND online = 1");
  st.bind(1, folder);
  if (st.step()) counts = {st.int64(0), st.int64(1), st.int64(2), st.int64(3)};
  return counts;
}

// A folder as people read it: the home folder written as "~".
std::string labelOf(const std::string& path) {
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/' && isUnder(path, home)) return "~" + path.substr(withoutTrailingSlashes(home).size());
  return path;
}

}  // namespace

nlohmann::json FolderMerge::folderJson(Connection& db, const std::string& path) {
  const FolderCounts counts = countsOf(db, path);
  struct stat st {};
  const bool exists = ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  return {{"path", path},
          {"name", lastPathComponent(path)},
          {"label", labelOf(path)},
          {"exists", exists},
          {"indexed", counts.photos > 0},
          {"photo_count", counts.photos},
          {"raw_photo_count", counts.raws},
          {"hashed_count", counts.hashed},
          {"total_bytes", counts.bytes}};
}

nlohmann::json FolderMerge::backupPairs(Database& db, DuplicateFinder& finder, const BackupPlaces& backups,
                                        bool allVolumes, bool protect, std::int64_t limit, std::int64_t minShared) {
  const auto sets = finder.identicalSets(allVolumes);
  struct Pair {
    std::int64_t shared = 0;
    std::int64_t sharedBytes = 0;
    std::vector<std::pair<std::string, std::string>> samples;  // the file in a, the file in b
  };
  // The smaller path comes first in a key, because byFolder iterates in path order; two folders
  // therefore meet under one key whichever set brings them together.
  std::map<std::pair<std::string, std::string>, Pair> pairs;
  std::int64_t hashed = 0;
  for (const auto& set : *sets) {
    hashed += static_cast<std::int64_t>(set.size());
    // One file per folder: a folder holding two copies still shares that photo once.
    std::map<std::string, const DuplicateFile*> byFolder;
    // emplace keeps the first file of a folder. A set with two files in X, one in Y and one in Z
    // can raise X-Y, X-Z and Y-Z by one each, while hashed grows by 4.
    for (const auto& f : set) byFolder.emplace(f.dir, &f);
    for (auto a = byFolder.begin(); a != byFolder.end(); ++a) {
      for (auto b = std::next(a); b != byFolder.end(); ++b) {
        if (protect && a->second->volume != b->second->volume) continue;
        // A folder and one inside it are no pair of backups: neither may take the other in.
        if (isUnder(b->first, a->first) || isUnder(a->first, b->first)) continue;
        Pair& pair = pairs[{a->first, b->first}];
        ++pair.shared;
        pair.sharedBytes += a->second->size;
        if (pair.samples.size() < kMaxPreviews) pair.samples.emplace_back(a->second->path, b->second->path);
      }
    }
  }
  struct Found {
    const std::pair<std::string, std::string>* folders;
    const Pair* pair;
    FolderCounts a, b;
    bool targetIsB;
  };
  std::vector<Found> found;
  Connection& reader = db.reader();
  // Holds one state of the index for all the counts below, folderJson's included, so an indexing
  // run in between cannot make them disagree.
  ReadTransaction snapshot(reader);
  for (const auto& [folders, pair] : pairs) {
    if (pair.shared < minShared) continue;
    Found f{&folders, &pair, countsOf(reader, folders.first), countsOf(reader, folders.second), false};
    // Keep the folder outside the backup places, as duplicates keep their copies; then the
    // fuller folder; on a tie the one on this computer, then the first by path.
    const bool aBackup = backups.holds(folders.first + "/");
    const bool bBackup = backups.holds(folders.second + "/");
    const bool aExternal = !driveOf(reader, folders.first).empty();
    const bool bExternal = !driveOf(reader, folders.second).empty();
    if (aBackup != bBackup) {
      f.targetIsB = aBackup;
    } else {
      // With 120 photos in a and 150 in b the target is b; with 120 in each it is b only when a is
      // external and b is not, and otherwise a.
      f.targetIsB = f.b.photos != f.a.photos ? f.b.photos > f.a.photos : (aExternal && !bExternal);
    }
    found.push_back(f);
  }
  // The folder paths break the last tie, so the same data gives the same order and the same cut at
  // limit.
  std::sort(found.begin(), found.end(), [](const Found& x, const Found& y) {
    if (x.pair->shared != y.pair->shared) return x.pair->shared > y.pair->shared;
    if (x.pair->sharedBytes != y.pair->sharedBytes) return x.pair->sharedBytes > y.pair->sharedBytes;
    return *x.folders < *y.folders;
  });
  nlohmann::json list = nlohmann::json::array();
  for (std::size_t i = 0; i < found.size() && static_cast<std::int64_t>(i) < limit; ++i) {
    const Found& f = found[i];
    nlohmann::json previews = nlohmann::json::array();
    for (const auto& [inA, inB] : f.pair->samples) previews.push_back(f.targetIsB ? inB : inA);
    list.push_back({{"id", f.folders->first + "|" + f.folders->second},
                    {"folder_a", folderJson(reader, f.folders->first)},
                    {"folder_b", folderJson(reader, f.folders->second)},
                    {"suggested_target", f.targetIsB ? "b" : "a"},
                    {"shared_groups", f.pair->shared},
                    {"photo_count", f.a.photos + f.b.photos},
                    {"redundant_files", f.pair->shared},
                    {"reclaimable_bytes", f.pair->sharedBytes},
                    {"preview_paths", std::move(previews)}});
  }
  std::int64_t total = 0;
  auto all = reader.prepare("SELECT COUNT(*) FROM files WHERE online = 1");
  if (all.step()) total = all.int64(0);
  return {{"pairs", list},
          {"total_pairs", static_cast<std::int64_t>(found.size())},
          {"shown_pairs", static_cast<std::int64_t>(list.size())},
          {"min_shared", minShared},
          {"hashed_photo_count", hashed},
          {"total_photo_count", total}};
}

// Throws at the first rule broken and returns nothing on success. The two folders are compared by
// their resolved paths, so two spellings of one folder, or a link to it, count as the same folder.
void FolderMerge::checkFolders(Connection& db, const std::string& dataDir, const std::string& target,
                               const std::string& source, bool allVolumes) {
  const PathGuard guard = PathGuard::ofLibrary(db, dataDir);
  const auto realTarget = guard.resolvedInside(target);
  const auto realSource = guard.resolvedInside(source);
  if (!realTarget || !realSource) throw http::Refusal(403, "文件夹不在图库的文件夹中。");
  for (const auto* folder : {&*realTarget, &*realSource}) {
    struct stat st {};
    if (::stat(folder->c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      throw http::Refusal(404, "文件夹不存在或当前离线：" + *folder);
    }
  }
  if (*realTarget == *realSource) throw http::Refusal(400, "目标文件夹与源文件夹是同一个文件夹，无需合并。");
  if (isUnder(*realTarget, *realSource)) throw http::Refusal(400, "目标文件夹位于源文件夹之内，不能合并。");
  if (isUnder(*realSource, *realTarget)) throw http::Refusal(400, "源文件夹位于目标文件夹之内，不能合并。");
  if (!allVolumes) {
    if (!driveOf(db, target).empty() || !driveOf(db, source).empty()) {
      throw http::Refusal(400, "当前范围仅本机，外接硬盘上的文件夹不参与合并。");
    }
  }
}

// Sorts each indexed source file into duplicates, toCopy or the unverified count, and everything
// else into unmanaged; nothing on disk changes. protect affects only trashBlock, not what is
// copied.
MergePlan FolderMerge::plan(Connection& db, const std::string& target, const std::string& source, bool protect) {
  MergePlan plan;
  plan.target = target;
  plan.source = source;
  const Walk sourceWalk = walk(source, false);
  const Walk targetWalk = walk(target, true);
  // Identical files have equal sizes, so only files of the same size need comparing. The map
  // points into targetWalk.files, which must stay unchanged while it is used.
  std::unordered_map<std::int64_t, std::vector<const std::pair<std::string, FileStamp>*>> targetBySize;
  for (const auto& entry : targetWalk.files) targetBySize[entry.second.size].push_back(&entry);

  auto indexed = db.prepare("SELECT 1 FROM files WHERE path = ?");
  plan.sourceFiles = static_cast<std::int64_t>(sourceWalk.files.size() + sourceWalk.others.size());
  // Kept whole, unindexed files included, so that a merge can later check the folder against what
  // was planned.
  plan.sourceSnapshot = sourceWalk.files;
  for (const auto& other : sourceWalk.others) plan.unmanaged.push_back(relativeTo(other, source));
  for (const auto& [path, stamp] : sourceWalk.files) {
    indexed.reset();
    indexed.bind(1, path);
    // Any row is enough, online or not. Unindexed files are not copied; they are listed and keep
    // the source out of the Trash.
    if (!indexed.step()) {
      plan.unmanaged.push_back(relativeTo(path, source));
      continue;
    }
    MergeFile file{path, relativeTo(path, source), stamp, {}, std::nullopt};
    // Remembers a failed comparison while the search goes on: a later identical candidate still
    // makes the file a duplicate. Without a twin the file counts as unverified and is not copied,
    // since the target might already hold it.
    bool unreadable = false;
    if (const auto it = targetBySize.find(stamp.size); it != targetBySize.end()) {
      for (const auto* candidate : it->second) {
        const auto result = sameContent(db, path, stamp, candidate->first, candidate->second);
        if (result == ContentHashes::Comparison::Same) {
          file.twin = candidate->first;
          file.twinStamp = candidate->second;
          break;
        }
        if (result == ContentHashes::Comparison::Unreadable) unreadable = true;
      }
    }
    if (!file.twin.empty()) {
      plan.duplicateBytes += stamp.size;
      plan.duplicates.push_back(std::move(file));
    } else if (unreadable) {
      ++plan.unverified;
      plan.unverifiedBytes += stamp.size;
    } else {
      plan.copyBytes += stamp.size;
      plan.toCopy.push_back(std::move(file));
    }
  }
  // Sorted so that the example in the reason below and those in planJson do not depend on the
  // order of the walk.
  std::sort(plan.unmanaged.begin(), plan.unmanaged.end());

  // Every registered root counts, also one the guard no longer lets requests reach.
  const std::string realSource = PathGuard::resolve(source);
  bool sourceIsRoot = false;
  auto roots = db.prepare("SELECT root_path FROM roots");
  while (!sourceIsRoot && roots.step()) sourceIsRoot = PathGuard::resolve(roots.text(0)) == realSource;
  // The first reason that applies is kept, so one can hide another. An incomplete walk comes
  // first, because the lists tested further down may then lack entries.
  if (!sourceWalk.complete || !targetWalk.complete) {
    plan.trashBlock = "有子文件夹无法读取，无法确认源文件夹的全部内容。";
  } else if (sourceIsRoot) {
    plan.trashBlock = "源文件夹是图库的根文件夹。";
  } else if (!plan.unmanaged.empty()) {
    plan.trashBlock = "源文件夹中有 " + std::to_string(plan.unmanaged.size()) +
                      " 个未纳入图库的文件（如 " + plan.unmanaged.front() + "），整夹移入回收站会一并带走它们。";
  } else if (plan.unverified > 0) {
    plan.trashBlock = "有 " + std::to_string(plan.unverified) + " 个文件无法读取核验。";
  } else if (protect && driveOf(db, target) != driveOf(db, source)) {
    plan.trashBlock = "两个文件夹位于不同硬盘，已开启保护外接硬盘备份。";
  }
  return plan;
}

nlohmann::json FolderMerge::planJson(Connection& db, const MergePlan& plan) {
  nlohmann::json examples = nlohmann::json::array();
  for (std::size_t i = 0; i < plan.unmanaged.size() && i < kMaxExamples; ++i) examples.push_back(plan.unmanaged[i]);
  // Unverified files keep this false, as the target may lack them; unindexed files do not, so it
  // can be true while unmanaged is not empty.
  const bool alreadyMerged = plan.toCopy.empty() && plan.unverified == 0;
  nlohmann::json reply = {{"target", folderJson(db, plan.target)},
                          {"source", folderJson(db, plan.source)},
                          {"copy_count", static_cast<std::int64_t>(plan.toCopy.size())},
                          {"copy_bytes", plan.copyBytes},
                          {"skipped_duplicate_files", static_cast<std::int64_t>(plan.duplicates.size())},
                          {"skipped_unverified_files", plan.unverified},
                          {"skipped_bytes", plan.duplicateBytes + plan.unverifiedBytes},
                          {"same_folder", false},
                          {"safe_copy", true},
                          {"already_merged", alreadyMerged},
                          {"source_file_count", plan.sourceFiles},
                          {"source_unmanaged_count", static_cast<std::int64_t>(plan.unmanaged.size())},
                          {"source_unmanaged_examples", std::move(examples)},
                          {"source_can_trash", !plan.trashBlock.has_value()},
                          {"note", "每个文件先写入临时文件、落盘并按内容哈希核验，再改为正式文件名；同名不同内容的文件改名保存。"}};
  if (plan.trashBlock) reply["source_trash_block_reason"] = *plan.trashBlock;
  return reply;
}

void FolderMerge::removeLeftovers(const std::string& folder) {
  std::error_code ec;
  fs::recursive_directory_iterator it(folder, fs::directory_options::none, ec);
  // Gathered first and deleted afterwards, so the tree is not changed while it is being iterated.
  // A read error ends the search, but what was found until then is still considered.
  std::vector<std::string> leftovers;
  for (const fs::recursive_directory_iterator end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.rfind(kTempPrefix, 0) == 0 && it->symlink_status(ec).type() == fs::file_type::regular) {
      leftovers.push_back(it->path().string());
    }
  }
  // A copy under way (another merge's or an ingest's into the same folders) holds a lock on
  // its temporary: only those nobody holds are left over.
  for (const auto& path : leftovers) {
    Fd held(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    // LOCK_NB makes a lock held elsewhere fail at once instead of waiting, and that file stays.
    if (held.ok() && ::flock(held.get(), LOCK_EX | LOCK_NB) == 0) ::unlink(path.c_str());
  }
}

void FolderMerge::setSourceReadHookForTests(SourceReadHook hook) { sourceReadHookSlot() = std::move(hook); }

// Goes through fixed stages: check the source, copy into a locked temporary, sync, check the
// source again, read the copy back, take a name. placed is set on the two successes, error on a
// failure.
FolderMerge::Copy FolderMerge::copyVerified(const MergeFile& file, const std::string& folder, std::string& placed,
                                            std::string& error, const Placing& placing) {
  // Without O_NONBLOCK a FIFO put where the file was would hold the copier until a writer
  // comes; a regular file reads the same either way.
  Fd source(::open(file.path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  struct stat st {};
  if (!source.ok() || ::fstat(source.get(), &st) != 0) {
    error = kSourceUnreadable;
    return Copy::Failed;
  }
  // Stamps the path anew rather than the open descriptor, so a file replaced under the same name
  // is noticed too. A missing file counts as changed.
  const auto changed = [&] {
    const auto now = FileStamp::of(file.path);
    return !now || !now->sameContentKey(file.stamp);
  };
  if (!S_ISREG(st.st_mode) || changed()) {
    error = "源文件在合并开始后已改动，未复制。";
    return Copy::Failed;
  }
  if (!makeFolders(folder)) {
    error = reasonFor(errno);
    return Copy::Failed;
  }
  // Lies in the destination folder itself, because a rename works only within one filesystem;
  // mkostemp writes the real name over the X's in place.
  std::string temp = joinPath(folder, std::string(kTempPrefix) + "XXXXXX");
  Fd copy(::mkostemp(temp.data(), O_CLOEXEC));
  if (!copy.ok()) {
    error = reasonFor(errno);
    return Copy::Failed;
  }
  // Held until the copy has its name, so no other copier takes it for a leftover.
  ::flock(copy.get(), LOCK_EX);
  // Failures from here on must leave through this, or the temporary stays behind. The text for
  // errno is built as the argument, before unlink can change errno.
  auto fail = [&](std::string why) {
    ::unlink(temp.c_str());
    error = std::move(why);
    return Copy::Failed;
  };
  ::posix_fadvise(source.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
  XXH3_state_t state;
  XXH3_128bits_reset(&state);
  auto buffer = std::make_unique<char[]>(kChunk);
  for (;;) {
    const ssize_t n = readSome(source.get(), buffer.get(), kChunk);
    if (n < 0) return fail(kSourceUnreadable);
    if (n == 0) break;
    // Digests the very bytes handed to writeAll, so the source is read once and the read-back is
    // compared with what this loop saw.
    XXH3_128bits_update(&state, buffer.get(), static_cast<std::size_t>(n));
    if (!writeAll(copy.get(), buffer.get(), static_cast<std::size_t>(n))) return fail(reasonFor(errno));
  }
  const XXH128_hash_t read = XXH3_128bits_digest(&state);
  const struct timespec times[2] = {st.st_atim, st.st_mtim};
  // mkostemp gives access to the owner alone, so the source's permission bits are put on the copy.
  // The times are set after the last write, which would reset the modification time, and fsync
  // comes last so that it covers both.
  if (::fchmod(copy.get(), st.st_mode & 0777) != 0 || ::futimens(copy.get(), times) != 0 || ::fsync(copy.get()) != 0) {
    return fail(reasonFor(errno));
  }
  if (const auto hook = sourceReadHook()) hook(file.path);
  if (!FileStamp::of(file.path)) return fail(kSourceUnreadable);
  if (changed()) return fail("源文件在复制过程中被改动，未复制。");
  // Read back what reached the disk: the synced pages are dropped first, so the check reads
  // the disk rather than what was just written to memory.
  ::posix_fadvise(copy.get(), 0, 0, POSIX_FADV_DONTNEED);
  bool readable = false;
  const XXH128_hash_t written = digestOfOpenFile(copy.get(), readable);
  if (!readable || !XXH128_isEqual(read, written)) return fail("复制后的文件与源文件校验不一致，未保存。");

  const std::string name = lastPathComponent(file.path);
  // Attempt 1 is the plain name, attempt 2 adds "(2)". The rename itself tests whether a name is
  // free, so no other file can slip in between a check and the move.
  for (int attempt = 1; attempt <= kMaxNameAttempts; ++attempt) {
    const std::string candidate = joinPath(folder, candidateName(name, attempt));
    // Runs for each name tried, also one that proves taken, so a caller keeping records must
    // replace its earlier entry rather than add another.
    if (placing) placing(candidate, temp);
    const int err = renameNoReplace(temp, candidate);
    if (err == 0) {
      // The folder is synced as well, since fsync on a file does not promise that its new name
      // survives a crash.
      syncFolder(folder);
      placed = candidate;
      return Copy::Copied;
    }
    if (err != EEXIST) return fail(reasonFor(err));
    // The same photo under the same name is already there: nothing to add.
    const auto there = FileStamp::of(candidate);
    // The size test comes first, so the files are read only when they could match. An identical
    // file ends the search; a different one sends the loop on to the next number.
    if (there && there->size == st.st_size && ContentHashes::compare(temp, candidate) == ContentHashes::Comparison::Same) {
      ::unlink(temp.c_str());
      placed = candidate;
      return Copy::AlreadyThere;
    }
  }
  return fail("目标文件夹中同名文件过多。");
}

}  // namespace orvane
