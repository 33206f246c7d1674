#include "base/JsonText.h"
#include "base/Parallel.h"
#include "base/PathText.h"
#include "base/WriteClaim.h"
#include "content/ContentHashes.h"
#include "http/RequestBody.h"
#include "index/AnalyzedFolders.h"
#include "index/Indexer.h"
#include "index/KeptReading.h"
#include "index/PathGuard.h"
#include "index/Revision.h"
#include "journal/Operations.h"
#include "trash/FreedesktopTrash.h"
#include "trash/TrashBatch.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <set>
#include <span>
#include <unordered_map>

namespace orvane {

namespace {

// Files whose Trash slots are put on record in one step before they move.
constexpr std::size_t kClaimRun = 128;

// Files put back whose index rows are written in one step, while the next ones move. Each
// step costs several milliseconds besides its files: smaller runs end later.
constexpr std::size_t kIndexRun = 500;

// A file a batch the service's end cut short never moved.
constexpr const char* kNotMoved = "移动被中断，文件未移动。";

// The domains whose views list files: a file that leaves or returns changes all of them.
const std::set<std::string> kFileDomains{"gallery", "bursts", "duplicates", "gps"};

nlohmann::json failure(const std::string& path, const std::string& error) {
  return {{"path", path}, {"error", error}};
}

// A Trash request may name only indexed photos and videos and the photos of a burst analysis
// (a cull session's files go through the session's own route); any other path refuses the
// whole request before anything moves, whatever route asks.
struct TrashRight {
  bool indexed = false;
  std::string analysed;  // the photo's real path, for a burst analysis's photo
};

TrashRight trashRight(Statement& known, const std::string& path) {
  if (PathGuard::textFault(path)) throw http::Refusal(403, "只能把图库或连拍分析中的照片和视频移到回收站：" + path);
  known.reset();
  known.bind(1, path);
  if (known.step()) return {true, {}};
  // A photo of a folder analysed for bursts, its folder resolved, must be one the analysis listed.
  std::string real = joinPath(PathGuard::resolve(parentOf(path)), lastPathComponent(path));
  if (!AnalyzedFolders::holds(real)) throw http::Refusal(403, "只能把图库或连拍分析中的照片和视频移到回收站：" + path);
  return {false, std::move(real)};
}

// Each folder of a request resolved once, and whether it lies in a registered root.
class RealFolders {
 public:
  explicit RealFolders(const PathGuard& guard) : guard_(guard) {}
  std::optional<std::string> fileInside(const std::string& path) {
    const std::string folder = parentOf(path);
    auto found = folders_.find(folder);
    if (found == folders_.end()) found = folders_.emplace(folder, guard_.realFolderInside(folder)).first;
    if (!found->second) return std::nullopt;
    return joinPath(*found->second, lastPathComponent(path));
  }

 private:
  const PathGuard& guard_;
  std::unordered_map<std::string, std::optional<std::string>> folders_;
};

// Where a file it may move really lies (its folder's symbolic links resolved), or the reason
// it may not be moved. Only regular files whose folder really lies in a registered root, or
// an analysis's photos, are ever touched.
std::optional<std::string> movablePath(RealFolders& folders, const std::string& path, const TrashRight& right,
                                       std::string& error) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    error = "文件不存在。";
    return std::nullopt;
  }
  if (!S_ISREG(st.st_mode)) {
    error = "不是普通文件，未移动。";
    return std::nullopt;
  }
  auto real = right.indexed ? folders.fileInside(path) : std::optional<std::string>(right.analysed);
  if (!real) error = "文件不在图库的文件夹中，未移动。";
  return real;
}

std::string operationStatus(std::size_t done, std::size_t failed, const char* allDone, const char* someDone,
                            const char* noneDone) {
  if (failed == 0) return allDone;
  return done > 0 ? someDone : noneDone;
}

// A Trash entry keeps the proof of its slot beside its change time: the mark its claim wrote
// into the info file and the inode that moved.
std::string withClaim(const std::string& beforeValues, const TrashedItem& slot) {
  auto values = nlohmann::json::parse(beforeValues, nullptr, false);
  if (!values.is_object()) values = nlohmann::json::object();
  values["trash_claim"] = slot.claim;
  values["trash_inode"] = slot.inode;
  return jsonText(values);
}

TrashedItem slotOf(const OperationEntry& entry) {
  TrashedItem slot{entry.filePath, entry.trashPath, entry.infoPath};
  const auto values = nlohmann::json::parse(entry.beforeValues, nullptr, false);
  if (values.is_object() && values.contains("trash_claim")) {
    slot.claim = values.value("trash_claim", "");
    slot.inode = values.value("trash_inode", std::uint64_t{0});
  }
  return slot;
}

// Records where a file is about to go and how a restart will know the slot its own, before
// it moves.
void markMoving(OperationEntry& entry, const TrashedItem& slot) {
  entry.trashPath = slot.trashedPath;
  entry.infoPath = slot.infoPath;
  entry.beforeValues = withClaim(entry.beforeValues, slot);
  entry.status = "moving";
}

// What the user reads when the journal could not record a move: the file stays.
std::string unrecorded(const std::string& opId, const DatabaseError& e) {
  std::cerr << "orvane-core: the Trash batch " << opId << " cannot be recorded: " << e.what() << std::endl;
  return e.isDiskFull() ? "磁盘已满，无法记录这次移动，文件未移动。" : "无法记录这次移动，文件未移动。";
}

// One file's slot on record before it moves; a file the journal cannot record stays.
bool journalMove(Database& db, const std::string& opId, std::size_t seq, OperationEntry& entry,
                 const TrashedItem& slot, std::string& error) {
  markMoving(entry, slot);
  try {
    db.write([&](Connection& c) { Operations::updateEntry(c, opId, seq, entry); });
    return true;
  } catch (const DatabaseError& e) {
    error = unrecorded(opId, e);
    return false;
  }
}

// A file, or a folder a batch moved whole, stands at path.
bool standing(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::lstat(path.c_str(), &st) == 0 && (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode));
}

// Hidden copies of a move across devices the service's end cut short: ours by their prefix,
// and no move runs while a batch is settled.
void removeMoveLeftovers(const std::string& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  while (const dirent* e = ::readdir(dir)) {
    if (std::string_view(e->d_name).starts_with(".orvane-move-")) ::unlinkat(::dirfd(dir), e->d_name, 0);
  }
  ::closedir(dir);
}

// Trash moves and restores run one at a time: a restore must see the batch as it was left.
std::mutex trashMutex;

std::size_t countStatus(const Operation& op, const char* status) {
  return static_cast<std::size_t>(
      std::count_if(op.entries.begin(), op.entries.end(), [&](const OperationEntry& e) { return e.status == status; }));
}

// What the index had learnt of a photo beyond its file (its scene, from the classifier), kept
// with its Trash entry: a file that comes back unchanged is the same photo, not a new one.
nlohmann::json sceneReading(Statement& scene, const std::string& indexPath) {
  scene.reset();
  scene.bind(1, indexPath);
  if (!scene.step()) return nlohmann::json::object();
  return {{"semantic_category", scene.text(0)}, {"ai_analyzed_at", scene.real(1)}};
}

struct Returned {
  std::string path;           // in the index
  nlohmann::json sceneBefore;  // from its entry's before values; may be empty
};

// The entry's before values, as an object.
nlohmann::json beforeOf(const OperationEntry& entry) {
  auto before = nlohmann::json::parse(entry.beforeValues, nullptr, false);
  return before.is_object() ? before : nlohmann::json::object();
}

// Walks folders that came back again as a whole and indexes the files. A photo that is the
// very file that left, unchanged, is listed from the reading its row had then, not read again.
void indexReturned(ServiceContext& context, std::span<const Returned> returning) {
  Indexer indexer(context.db, context.dataDir);
  std::vector<std::string> files;
  std::unordered_map<std::string, KeptReading> kept;
  for (const auto& item : returning) {
    struct stat st {};
    if (::lstat(item.path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      indexer.rescanFolder(item.path);
      continue;
    }
    files.push_back(item.path);
    if (const auto it = item.sceneBefore.find("index_row"); it != item.sceneBefore.end()) {
      if (auto reading = KeptReading::fromJson(*it)) kept.emplace(item.path, std::move(*reading));
    }
  }
  indexer.indexPaths(files, kept);
}

// After indexReturned, in the write that tells the files back: a photo that had its scene read
// gets it back, unless it has been read anew meanwhile; every view of files is told.
void returnScenes(Connection& db, const std::vector<Returned>& returning) {
  auto scene = db.prepare("UPDATE files SET semantic_category = ?, ai_analyzed_at = ? WHERE path = ? AND ai_analyzed_at IS NULL");
  for (const auto& item : returning) {
    const auto& before = item.sceneBefore;
    if (!before.is_object() || !before.contains("semantic_category") || !before["semantic_category"].is_string()) continue;
    scene.reset();
    scene.bind(1, before["semantic_category"].get<std::string>())
        .bind(2, before.value("ai_analyzed_at", 0.0))
        .bind(3, item.path)
        .run();
  }
  Revision::bump(db, kFileDomains);
}

// A batch the service stopped in, each file as it really is now. A file journaled as moving
// lies in its Trash slot (restorable) only when the slot is provably this move's; otherwise it
// never left, and a file in place is never removed on account of a slot another item holds.
// One not yet journaled never moved: the stop kept the batch from it, which is no failure of
// its own. A file (or folder) being restored either still lies in the Trash or stands where it
// came from.
void settle(ServiceContext& context, Operation& op) {
  const FreedesktopTrash trash;
  std::vector<std::string> leaving;
  std::vector<Returned> returning;
  std::size_t moved = 0;
  std::size_t notMoved = 0;
  std::size_t failed = 0;
  std::size_t undone = 0;
  for (auto& entry : op.entries) {
    const TrashedItem item{entry.filePath, entry.trashPath, entry.infoPath};
    if (entry.status == "restoring") {
      if (trash.holds(item)) {
        entry.status = "restorable";
      } else if (standing(entry.filePath)) {
        ::unlink(entry.infoPath.c_str());
        entry.status = "undone";
        returning.push_back({entry.indexPath, beforeOf(entry)});
      } else {
        entry.status = "undo_conflict";
        entry.error = "回收站中已找不到此文件。";
      }
    }
    if (entry.status == "undone") ++undone;
    if (entry.status == "moving") {
      if (!entry.trashPath.empty()) removeMoveLeftovers(parentOf(entry.trashPath));
      // A file that still stands in place after that (a new file under the name, or the source
      // changed since its copy) stays, and stays indexed.
      if (trash.settleCutShort(slotOf(entry))) {
        entry.status = "restorable";
        if (!standing(entry.filePath)) leaving.push_back(entry.indexPath);
      } else {
        entry.trashPath.clear();
        entry.infoPath.clear();
      }
    }
    if (entry.status == "pending" || entry.status == "moving") {
      entry.status = "skipped";
      entry.error = kNotMoved;
    }
    if (entry.status == "restorable" || entry.status == "undo_conflict") ++moved;
    if (entry.status == "skipped") ++notMoved;
    if (entry.status == "failed") ++failed;
  }
  if (!leaving.empty()) Indexer(context.db, context.dataDir).removePaths(leaving);
  if (!returning.empty()) indexReturned(context, returning);
  op.status = undone > 0 ? operationStatus(undone, moved, "undone", "partial_undone", "undo_conflict")
                         : Operations::settledStatus(moved, notMoved, failed);
  op.finishedAt = Operations::now();
  context.db.write([&](Connection& db) {
    Operations::save(db, op);
    if (!leaving.empty()) Revision::bump(db, kFileDomains);
    if (!returning.empty()) returnScenes(db, returning);
  });
  std::cerr << "orvane-core: the Trash batch " << op.opId << " was interrupted: " << moved << " files lie in the Trash, "
            << notMoved + failed << " did not move, " << undone << " are back" << std::endl;
}

}  // namespace

Operation trashJournaled(ServiceContext& context, const std::vector<TrashTarget>& targets, const TrashCheck& check,
                         const std::string& batchId) {
  std::lock_guard lock(trashMutex);
  const FreedesktopTrash trash;
  Operation op{batchId.empty() ? Operations::newId("trash") : batchId, "trash", "running", Operations::now(), "", {}};
  for (const auto& target : targets) {
    op.entries.push_back({target.real.value_or(target.indexPath), target.indexPath, "", "",
                          target.real ? "pending" : "failed", target.real ? "" : target.error});
  }
  if (targets.empty()) return op;
  context.db.write([&](Connection& db) { Operations::record(db, op); });
  std::vector<std::size_t> pending;
  for (std::size_t seq = 0; seq < op.entries.size(); ++seq) {
    if (op.entries[seq].status == "pending") pending.push_back(seq);
  }
  std::vector<std::string> leaving;
  // The files go a run at a time: a run's slots are named and put on record in one step, then
  // each file claims its slot and moves.
  for (std::size_t start = 0; start < pending.size(); start += kClaimRun) {
    const std::size_t end = std::min(pending.size(), start + kClaimRun);
    struct Move {
      std::size_t seq;
      WriteClaim claim;
      std::optional<FreedesktopTrash::Slot> slot;
      std::string error;
    };
    std::vector<Move> run;
    run.reserve(end - start);
    for (std::size_t k = start; k < end; ++k) {
      const std::size_t seq = pending[k];
      Move move{seq, {}, std::nullopt, {}};
      // The caller's check runs right before its file's run moves, not when the batch is recorded.
      std::optional<std::string> refusal = check ? check(op.entries[seq].indexPath) : std::nullopt;
      // A photo one of our writers is rewriting would come back under its name at the rename.
      if (!refusal && !targets[seq].folder) {
        move.claim = WriteClaim::takeResolved(op.entries[seq].filePath);
        if (!move.claim) refusal = WriteClaim::kBusy;
      }
      if (refusal) move.error = std::move(*refusal);
      run.push_back(std::move(move));
    }
    {
      Connection& reader = context.db.reader();
      ReadTransaction snapshot(reader);
      auto scene = reader.prepare(
          "SELECT semantic_category, ai_analyzed_at FROM files WHERE path = ? AND ai_analyzed_at IS NOT NULL");
      auto row = reader.prepare(std::string("SELECT ") + KeptReading::kColumns + " FROM files WHERE path = ?");
      for (Move& move : run) {
        if (!move.error.empty()) continue;
        OperationEntry& entry = op.entries[move.seq];
        const bool folder = targets[move.seq].folder;
        // Its change time before the move, which the restore hands on to the entries of the
        // operations that changed it before (a GPS write's undo checks the file by it).
        if (const auto was = folder ? std::nullopt : FileStamp::of(entry.filePath)) {
          nlohmann::json before = sceneReading(scene, entry.indexPath);
          before["ctime_ns"] = was->ctimeNs;
          // Its reading, to list it again from when the very same file comes back.
          row.reset();
          row.bind(1, entry.indexPath);
          if (row.step()) before["index_row"] = KeptReading::ofRow(row, was->inode).toJson();
          entry.beforeValues = jsonText(before);
        }
        move.slot = trash.reserve(entry.filePath, folder, move.error);
        if (move.slot) markMoving(entry, move.slot->item);
      }
    }
    try {
      std::vector<std::size_t> moving;
      for (const Move& move : run) {
        if (move.slot) moving.push_back(move.seq);
      }
      context.db.write([&](Connection& db) { Operations::updateEntries(db, op, moving); });
    } catch (const DatabaseError& e) {
      const std::string error = unrecorded(op.opId, e);
      for (Move& move : run) {
        if (!move.slot) continue;
        trash.forget(*move.slot);
        move.slot.reset();
        move.error = error;
      }
    }
    // The run's info files reach the disk together, each before its file moves.
    for (Move& move : run) {
      if (move.slot && !trash.draft(*move.slot, move.error)) move.slot.reset();
    }
    // Several files at once, each waiting on the disk's journal on its own.
    parallelFor(0, run.size(), [&](std::size_t k) {
      Move& move = run[k];
      OperationEntry& entry = op.entries[move.seq];
      std::optional<TrashedItem> item;
      if (move.slot) {
        const auto again = [&](const TrashedItem& slot, std::string& why) {
          return journalMove(context.db, op.opId, move.seq, entry, slot, why);
        };
        item = trash.fill(*move.slot, move.error, again);
      }
      move.claim = WriteClaim();
      entry.status = item ? "restorable" : "failed";
      entry.error = item ? std::string() : move.error;
      if (item) {
        Operations::stamp(entry, entry.trashPath);
      } else {
        entry.trashPath.clear();
        entry.infoPath.clear();
      }
    });
    for (const Move& move : run) {
      if (op.entries[move.seq].status == "restorable") leaving.push_back(op.entries[move.seq].indexPath);
    }
  }
  if (!leaving.empty()) Indexer(context.db, context.dataDir).removePaths(leaving);
  op.status = operationStatus(leaving.size(), countStatus(op, "failed"), "done", "partial", "failed");
  op.finishedAt = Operations::now();
  std::vector<std::size_t> moved;
  for (std::size_t seq = 0; seq < op.entries.size(); ++seq) {
    if (op.entries[seq].status == "restorable") moved.push_back(seq);
  }
  context.db.write([&](Connection& db) {
    Operations::updateEntries(db, op, moved);
    Operations::update(db, op);
    if (!leaving.empty()) Revision::bump(db, kFileDomains);
  });
  return op;
}

nlohmann::json trashAsBatch(ServiceContext& context, const std::vector<std::string>& paths, const TrashCheck& check) {
  std::vector<TrashTarget> targets;
  {
    Connection& reader = context.db.reader();
    const PathGuard guard = PathGuard::ofLibrary(reader, context.dataDir);
    std::vector<TrashRight> rights;
    rights.reserve(paths.size());
    {
      ReadTransaction snapshot(reader);
      auto known = reader.prepare("SELECT 1 FROM files WHERE path = ?");
      for (const auto& path : paths) rights.push_back(trashRight(known, path));
    }
    RealFolders folders(guard);
    for (std::size_t i = 0; i < paths.size(); ++i) {
      TrashTarget target{paths[i], std::nullopt, "", false};
      target.real = movablePath(folders, paths[i], rights[i], target.error);
      targets.push_back(std::move(target));
    }
  }
  const Operation op = trashJournaled(context, targets, check);
  nlohmann::json trashed = nlohmann::json::array();
  nlohmann::json failed = nlohmann::json::array();
  for (const auto& entry : op.entries) {
    if (entry.status == "restorable") trashed.push_back(entry.indexPath);
    if (entry.status == "failed") failed.push_back(failure(entry.indexPath, entry.error));
  }
  const auto moved = static_cast<std::int64_t>(trashed.size());
  return {{"trashed_count", moved},
          {"trashed_files", std::move(trashed)},
          {"failed_files", std::move(failed)},
          {"batch_id", paths.empty() ? "" : op.opId},
          {"restorable_count", moved}};
}

RestoreOutcome restoreTrashOperation(ServiceContext& context, Operation& op) {
  std::lock_guard lock(trashMutex);
  // Read again under the lock: a restore through the other route may have just ended.
  if (auto fresh = Operations::find(context.db.reader(), op.opId)) op = std::move(*fresh);
  RestoreOutcome outcome;
  std::vector<std::size_t> todo;
  for (std::size_t seq = 0; seq < op.entries.size(); ++seq) {
    const auto& status = op.entries[seq].status;
    if (status == "restorable" || status == "undo_conflict") todo.push_back(seq);
  }
  if (todo.empty()) {
    outcome.alreadyUndone = countStatus(op, "undone") > 0;
    return outcome;
  }
  // The intent first, in one step, so a restore the service's end cuts short is settled from
  // what lies on disk on the next start.
  op.status = "running";
  UndoSteps::begin(context.db, op, todo);
  const FreedesktopTrash trash;
  // Each file is checked and put back on its own (the files of a batch are distinct), several
  // at once, since each waits on the disk's journal; the files back are indexed a run at a time
  // while the runs after them move, and the outcomes are then told in order. A stop midway
  // leaves the batch being restored, which the next start settles from what lies on disk.
  enum class Back { Restored, Missing, Replaced, Modified, Failed };
  std::vector<Back> backs(todo.size(), Back::Failed);
  std::vector<std::string> errors(todo.size());
  std::vector<nlohmann::json> befores(todo.size());
  std::vector<Returned> reindexed;
  pipelinedRuns(
      todo.size(), kIndexRun,
      [&](std::size_t k) {
        const OperationEntry& entry = op.entries[todo[k]];
        const TrashedItem item{entry.filePath, entry.trashPath, entry.infoPath};
        struct stat slot {};
        struct stat origin {};
        // The slot is looked at once: what holds() found there is what is checked and moved.
        if (!trash.holds(item, slot)) {
          backs[k] = Back::Missing;
        } else if (::lstat(entry.filePath.c_str(), &origin) == 0) {
          backs[k] = Back::Replaced;
        } else if (!Operations::unchangedAs(entry, FileStamp::of(slot))) {
          backs[k] = Back::Modified;
        } else if (trash.putBack(item, slot, errors[k])) {
          backs[k] = Back::Restored;
          befores[k] = beforeOf(entry);
        } else if (errors[k] == FreedesktopTrash::kTaken) {
          // Taken between the check and the move: the move refused to replace it.
          backs[k] = Back::Replaced;
        }
      },
      [&](std::size_t begin, std::size_t end) {
        const std::size_t first = reindexed.size();
        // The other operations' entries that matched a file before it left match it as it is back.
        std::vector<std::pair<std::string, std::int64_t>> stamps;  // path, change time before the move
        for (std::size_t k = begin; k < end; ++k) {
          if (backs[k] != Back::Restored) continue;
          const OperationEntry& entry = op.entries[todo[k]];
          reindexed.push_back({entry.indexPath, befores[k]});
          if (const auto ctime = befores[k].value("ctime_ns", std::int64_t{0}); ctime != 0) {
            stamps.emplace_back(entry.filePath, ctime);
          }
        }
        if (reindexed.size() > first) indexReturned(context, std::span<const Returned>(reindexed).subspan(first));
        if (!stamps.empty()) context.db.write([&](Connection& db) { Operations::carryStamps(db, stamps, op.opId); });
        return true;
      });
  for (std::size_t k = 0; k < todo.size(); ++k) {
    OperationEntry& entry = op.entries[todo[k]];
    const auto conflict = [&](const char* reason, const char* error) {
      entry.status = "undo_conflict";
      entry.error = error;
      outcome.conflicts.push_back({entry.indexPath, reason});
    };
    switch (backs[k]) {
      case Back::Missing:
        conflict("missing", "回收站中已找不到此文件（可能已清空），无法放回。");
        break;
      case Back::Replaced:
        conflict("replaced", FreedesktopTrash::kTaken);
        break;
      case Back::Modified:
        conflict("modified", "回收站中的文件移入后被改动过，为保护改动未放回。");
        break;
      case Back::Failed:
        entry.status = "restorable";
        entry.error = errors[k];
        outcome.failures.push_back({entry.indexPath, errors[k]});
        break;
      case Back::Restored:
        entry.status = "undone";
        entry.error.clear();
        outcome.restored.push_back(entry.indexPath);
        break;
    }
  }
  const std::size_t undone = countStatus(op, "undone");
  const std::size_t left = countStatus(op, "restorable") + countStatus(op, "undo_conflict");
  op.status = undone == 0 ? "undo_conflict" : (left == 0 ? "undone" : "partial_undone");
  if (undone == 0 && countStatus(op, "undo_conflict") == 0) {
    op.status = countStatus(op, "failed") + countStatus(op, "skipped") > 0 ? "partial" : "done";
  }
  op.finishedAt = Operations::now();
  // The files back are in the index before the batch says so.
  context.db.write([&](Connection& db) {
    Operations::updateOutcomes(db, op, todo);
    Operations::update(db, op);
    if (!reindexed.empty()) returnScenes(db, reindexed);
  });
  return outcome;
}

std::string nothingRestoredReason(const Operation& op, const RestoreOutcome& outcome) {
  if (outcome.alreadyUndone || !outcome.restored.empty()) return {};
  std::string reason = "这次操作没有可以撤销的文件。";
  const std::string first = !outcome.conflicts.empty() ? outcome.conflicts.front().path
                            : !outcome.failures.empty() ? outcome.failures.front().path : "";
  for (const auto& entry : op.entries) {
    if (!first.empty() && (entry.indexPath == first || entry.filePath == first) && !entry.error.empty()) {
      reason = "没有文件被撤销：" + entry.error;
      break;
    }
  }
  const std::size_t refused = outcome.conflicts.size() + outcome.failures.size();
  if (refused > 1) reason += "（共 " + std::to_string(refused) + " 个文件未能撤销）";
  return reason;
}

void settleUnfinishedTrashBatches(ServiceContext& context) {
  for (const auto& id : Operations::unfinished(context.db.reader(), "trash")) {
    if (auto op = Operations::find(context.db.reader(), id)) settle(context, *op);
  }
}

}  // namespace orvane
