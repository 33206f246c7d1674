/*
 * Puts files changed by a journaled operation back as they were, and settles such undos after a
 * stop. An undo first journals the entries it will touch as "restoring", then restores files in
 * batches, records each batch together with its index change, and finally derives the operation's
 * status from its entries. Because that mark is committed before a file changes, a later start can
 * find the entries in doubt and judge each by what is on disk. Batch work runs in parallel on
 * separate items, while the operation and the outcome are updated serially afterwards.
 */
#include "journal/UndoSteps.h"

#include "base/ByteBudget.h"
#include "base/Parallel.h"
#include "base/PathText.h"
#include "base/SafeFiles.h"
#include "base/WriteClaim.h"
#include "content/ContentHashes.h"
#include "index/Revision.h"
#include "journal/Backups.h"

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <iostream>
#include <set>

namespace orvane {

namespace {

// The largest original an undo reads back whole, as the writes read them.
constexpr off_t kMaxRestoreBytes = off_t{4} << 30;
// Files put back at a time, as the writes write them.
constexpr std::size_t kBatch = 128;

// What the file of an entry being put back holds now.
enum class Found { back, asWritten, changed, gone };

// Works from the cheapest evidence to the dearest: presence, then the stamp, then the content. It
// also touches the disk, dropping a leftover twin and completing the file time of a photo found
// back.
Found look(const OperationEntry& entry, const std::string& backup) {
  auto before = nlohmann::json::parse(entry.beforeValues, nullptr, false);
  // Unparsable or empty before values become an empty object, since value() throws on anything
  // else; the defaults below then apply.
  if (!before.is_object()) before = nlohmann::json::object();
  const bool sidecar = entry.writeMode == "sidecar";
  const std::string target = sidecar ? before.value("sidecar", std::string()) : entry.filePath;
  if (target.empty()) return Found::gone;
  ::unlink(tempTwin(target).c_str());
  struct stat st {};
  // A photo must have existed, so its absence means gone. A sidecar the write created is expected
  // to be absent after its undo, so there absence means back.
  const bool existed = !sidecar || before.value("sidecar_existed", false);
  if (::lstat(target.c_str(), &st) != 0) return existed ? Found::gone : Found::back;
  // The stamp first: a file still as written needs no reading.
  if (entry.size >= 0 && Operations::unchangedSince(entry, target)) return Found::asWritten;
  bool back = false;
  if (sidecar) {
    back = UndoSteps::sidecarAsBefore(entry);
  } else {
    back = ContentHashes::compare(target, backup) == ContentHashes::Comparison::Same;
    // Cut short between its rename and its file time.
    if (back && before.contains("mtime_ns")) setModificationTime(target, before.value("mtime_ns", std::int64_t{0}));
  }
  if (back) return Found::back;
  // An entry without a stamp skipped the early check, and differing from the original does not
  // prove a later change, so it counts as still written and can be undone again.
  return entry.size < 0 ? Found::asWritten : Found::changed;
}

}  // namespace

void UndoSteps::begin(Database& db, const Operation& op, const std::vector<std::size_t>& files) {
  if (files.empty()) return;
  db.write([&](Connection& c) {
    c.prepare("UPDATE operations SET status = 'running' WHERE op_id = ?").bind(1, op.opId).run();
    mark(c, op, files);
  });
}

void UndoSteps::mark(Connection& db, const Operation& op, const std::vector<std::size_t>& seqs) {
  // The mark goes on a copy, so the caller's entries keep their earlier statuses, such as
  // "success". A file that then fails to go back is recorded with that status again, which
  // replaces "restoring" on record.
  Operation intent = op;
  for (const std::size_t seq : seqs) intent.entries[seq].status = kRestoring;
  Operations::updateEntries(db, intent, seqs);
}

// The entry and its index change share one transaction, so a stop cannot leave one on record
// without the other.
void UndoSteps::record(Database& db, const Operation& op, std::size_t seq,
                       const std::function<void(Connection&)>& index) {
  db.write([&](Connection& c) {
    Operations::updateEntry(c, op.opId, seq, op.entries[seq]);
    if (index) index(c);
  });
}

void UndoSteps::recordBatch(Database& db, const Operation& op, const std::vector<std::size_t>& seqs,
                            const std::function<void(Connection&)>& index) {
  if (seqs.empty()) return;
  db.write([&](Connection& c) {
    Operations::updateEntries(c, op, seqs);
    if (index) index(c);
  });
}

// Works in three passes: prepare twins, rename them into place, then report. An error set on an
// item in one pass makes the later ones skip its file work, so one bad file does not hold up the
// rest of the batch. Nothing is written to the database here; the caller records the entries.
std::vector<std::size_t> UndoSteps::putBack(Operation& op, std::vector<PutBack>& batch, const char* gone,
                                            const char* changed, RestoreOutcome& outcome) {
  // Kept outside the first pass so that each claim lasts from the check of its file to the rename
  // in the second pass.
  std::vector<WriteClaim> claims(batch.size());
  std::vector<mode_t> modes(batch.size(), 0644);
  // Ready in parallel: the claim, the look, the twin (a second name of the original, or its
  // bytes written and synced).
  parallelFor(0, batch.size(), [&](std::size_t i) {
    PutBack& item = batch[i];
    struct stat st {};
    if (item.target.empty() || ::lstat(item.target.c_str(), &st) != 0) {
      item.conflict = "missing";
      item.error = gone;
      return;
    }
    claims[i] = WriteClaim::take(item.target);
    if (!claims[i]) {
      item.error = WriteClaim::kBusy;
      return;
    }
    // Checked after the claim is taken, so that a writer that also takes claims cannot slip in
    // between the check and the rename.
    if (!Operations::unchangedSince(op.entries[item.seq], item.target)) {
      item.conflict = "modified";
      item.error = changed;
      return;
    }
    // Keeps the permission bits without the file type: 0100644 & 07777 gives 0644.
    modes[i] = st.st_mode & 07777;
    if (item.remove) return;
    const std::string twin = tempTwin(item.target);
    ::unlink(twin.c_str());
    bool ready = false;
    // A hard link shares the backup's inode, so no bytes are copied, but a mode or file time set
    // on the twin shows on the backup too. Given bytes take precedence over the backup.
    if (!item.bytes && !item.backup.empty() && ::link(item.backup.c_str(), twin.c_str()) == 0) {
      struct stat linked {};
      // link() does not follow a symbolic link on Linux, so the twin could be a second name of
      // one; anything but a regular file is dropped and the bytes are read instead.
      ready = ::lstat(twin.c_str(), &linked) == 0 && S_ISREG(linked.st_mode) &&
              ((linked.st_mode & 07777) == modes[i] || ::chmod(twin.c_str(), modes[i]) == 0);
      if (!ready) ::unlink(twin.c_str());
    }
    if (!ready && !item.bytes) {
      // Across disks, or a backup that is a copy: its bytes.
      struct stat kept {};
      const auto held = ByteBudget::wholeFiles().take(
          ::lstat(item.backup.c_str(), &kept) == 0 ? static_cast<std::uint64_t>(kept.st_size) : 0);
      std::string bytes;
      std::string error;
      if (!item.backup.empty() && readWholeFile(item.backup, bytes, error, kMaxRestoreBytes)) {
        item.bytes = std::move(bytes);
      } else if (item.rewrite) {
        // Reached when the backup cannot be read: the old bytes are worked out from the file as it
        // stands, which the stamp check above found unchanged.
        std::string now;
        if (!readWholeFile(item.target, now, error, kMaxRestoreBytes) || !item.rewrite(now, bytes, error)) {
          item.error = error;
          return;
        }
        item.bytes = std::move(bytes);
      } else {
        item.error = "原文件的备份无法读取：" + error;
        return;
      }
    }
    std::string error;
    if (!ready && !writeNewFile(twin, *item.bytes, modes[i], true, error)) {
      item.error = error;
      return;
    }
    // Frees the content as soon as the twin holds it, so a batch does not keep up to 128 whole
    // files in memory until its renames.
    item.bytes.reset();
    // On the twin, so the file takes its old time with its old bytes in one rename.
    if (item.mtimeNs >= 0) setModificationTime(twin, item.mtimeNs);
  });
  // The renames, each file looked at again right before its own, several at once (each waits
  // on the disk's journal on its own). The file the write made is swapped out rather than
  // renamed over, and waits beside its backup to be freed once the undo has answered
  // (Backups::release): a disk that discards freed blocks at once takes milliseconds a file to
  // free them.
  parallelFor(0, batch.size(), [&](std::size_t i) {
    PutBack& item = batch[i];
    if (!item.error.empty()) return;
    const std::string twin = tempTwin(item.target);
    // Preparing the whole batch can take a while, and a program that knows nothing of claims may
    // have written the file meanwhile.
    if (!Operations::unchangedSince(op.entries[item.seq], item.target)) {
      item.conflict = "modified";
      item.error = changed;
      ::unlink(twin.c_str());
      return;
    }
    bool done = false;
    if (item.remove) {
      done = ::unlink(item.target.c_str()) == 0;
    } else if (!item.spare.empty() &&
               ::renameat2(AT_FDCWD, twin.c_str(), AT_FDCWD, item.target.c_str(), RENAME_EXCHANGE) == 0) {
      done = true;
      ::unlink(item.spare.c_str());
      // After the exchange the twin's name holds the file the write made. The restore has already
      // succeeded, so if that file cannot be parked it is deleted rather than reported as a
      // failure.
      if (::rename(twin.c_str(), item.spare.c_str()) != 0) ::unlink(twin.c_str());
    } else {
      // Also the way taken when the exchange is refused, for instance by a file system without
      // support for it.
      done = ::rename(twin.c_str(), item.target.c_str()) == 0;
    }
    if (!done) {
      // errno is read before the unlink below can overwrite it.
      item.error = errnoText(errno, item.target);
      if (!item.remove) ::unlink(twin.c_str());
    }
    claims[i] = WriteClaim();
  });
  // A set, so 128 files restored in one folder cost one sync of that folder, not 128.
  std::set<std::string> folders;
  for (const PutBack& item : batch) {
    if (item.error.empty()) folders.insert(parentOf(item.target));
  }
  for (const auto& folder : folders) syncFolderEntries(folder, false);
  std::vector<std::size_t> back;
  for (const PutBack& item : batch) {
    OperationEntry& entry = op.entries[item.seq];
    entry.error = item.error;
    if (item.error.empty()) {
      entry.status = "undone";
      outcome.restored.push_back(entry.indexPath);
      back.push_back(item.seq);
    } else if (!item.conflict.empty()) {
      entry.status = "undo_conflict";
      outcome.conflicts.push_back({entry.indexPath, item.conflict});
    } else {
      // The status stays as it was, so statusAfter still counts a "success" entry as left to undo
      // and a later undo can try it again.
      outcome.failures.push_back({entry.indexPath, item.error});
    }
  }
  return back;
}

// 300 entries give batches of 128, 128 and 44; an empty list gives no batches.
std::vector<std::vector<std::size_t>> UndoSteps::inBatches(const std::vector<std::size_t>& seqs) {
  std::vector<std::vector<std::size_t>> batches;
  for (std::size_t start = 0; start < seqs.size(); start += kBatch) {
    const auto from = seqs.begin() + static_cast<std::ptrdiff_t>(start);
    batches.emplace_back(from, from + static_cast<std::ptrdiff_t>(std::min(kBatch, seqs.size() - start)));
  }
  return batches;
}

void UndoSteps::finish(Database& db, Operation& op, const std::string& none,
                       const std::function<void(Connection&)>& alongside) {
  std::string before = none;
  if (before.empty()) {
    // What the write said before its undo began: "failed" when nothing of it is left to undo.
    std::size_t written = 0, refused = 0;
    // Entries already "undone" are not counted, which does no harm: with one of them present
    // statusAfter ignores this value. Three "success" and one "failed" give "partial".
    for (const auto& entry : op.entries) {
      written += entry.status == "success" || entry.status == "undo_conflict";
      refused += entry.status == "failed" || entry.status == "skipped";
    }
    before = written == 0 ? "failed" : refused > 0 ? "partial" : "done";
  }
  op.status = statusAfter(op, before);
  op.finishedAt = Operations::now();
  db.write([&](Connection& c) {
    Operations::update(c, op);
    if (alongside) alongside(c);
  });
}

// A refused entry counts as left too, so three undone and one refused give "partial_undone".
// Entries that are "failed" or "skipped" were never changed and are not counted: two undone and
// one failed give "undone".
std::string UndoSteps::statusAfter(const Operation& op, const std::string& otherwise) {
  std::size_t undone = 0;
  std::size_t left = 0;
  std::size_t refused = 0;
  for (const auto& entry : op.entries) {
    undone += entry.status == "undone";
    refused += entry.status == "undo_conflict";
    left += entry.status == "success" || entry.status == "copied" || entry.status == "restorable" ||
            entry.status == "undo_conflict" || entry.status == kRestoring;
  }
  if (undone > 0) return left == 0 ? "undone" : "partial_undone";
  return refused > 0 ? "undo_conflict" : otherwise;
}

void UndoSteps::settleAll(Database& db, const std::string& dataDir, const Settling& how) {
  const auto held = Backups::hold();
  for (Operation& op : cutShort(db.reader(), how.kind)) {
    const auto backup = [&](std::size_t seq) { return Backups::pathOf(dataDir, how.backupKind, op.opId, seq); };
    const auto back = settleEntries(op, backup, "success", how.changed, how.gone);
    // Read before the transaction opens, so hashing whole photos does not prolong the write.
    // digests[k] belongs to back[k], so an empty value is pushed for entries that need none.
    std::vector<std::optional<ContentHashes::Entry>> digests;
    for (const std::size_t seq : back) {
      const OperationEntry& entry = op.entries[seq];
      digests.push_back(how.rewritesPhoto(entry) ? ContentHashes::readNow(entry.filePath) : std::nullopt);
    }
    // The entries' words, and the index of each file found back, in one step.
    finish(db, op, "", [&](Connection& c) {
      for (std::size_t k = 0; k < back.size(); ++k) how.indexBack(c, op.entries[back[k]], digests[k]);
      if (!back.empty()) Revision::bump(c, how.revisions);
    });
    // Comes after the commit: while an entry still reads "restoring" on record, its original is
    // what look() compares the photo with.
    Backups::release(dataDir, how.backupKind, op);
    std::cout << "orvane-core: the undo of " << how.what << " " << op.opId << " was cut short; " << back.size()
              << " more files are back" << std::endl;
  }
}

bool UndoSteps::sidecarAsBefore(const OperationEntry& entry) {
  const auto before = nlohmann::json::parse(entry.beforeValues, nullptr, false);
  if (!before.is_object()) return false;
  const std::string sidecar = before.value("sidecar", std::string());
  if (sidecar.empty()) return false;
  struct stat st {};
  // Only ENOENT proves the sidecar absent; another error, such as a denied folder, must not pass
  // for a finished undo.
  if (::lstat(sidecar.c_str(), &st) != 0) return errno == ENOENT && !before.value("sidecar_existed", false);
  std::string text;
  std::string error;
  return before.value("sidecar_existed", false) && S_ISREG(st.st_mode) &&
         readWholeFile(sidecar, text, error, kMaxSidecarBytes) && text == before.value("sidecar_old", std::string());
}

std::vector<Operation> UndoSteps::cutShort(Connection& db, const std::string& kind) {
  // Also one cut short after its last file's record and before its end: running, with files
  // already back or refused, which no write of its own leaves.
  auto st = db.prepare(
      "SELECT op_id FROM operations AS o WHERE kind = ?1 AND EXISTS (SELECT 1 FROM operation_entries AS e "
      "WHERE e.op_id = o.op_id AND (e.status = ?2 OR (o.status = 'running' AND e.status IN ('undone', 'undo_conflict')))) "
      "ORDER BY created_at");
  st.bind(1, kind).bind(2, kRestoring);
  std::vector<std::string> ids;
  while (st.step()) ids.push_back(st.text(0));
  std::vector<Operation> ops;
  for (const auto& id : ids) {
    if (auto op = Operations::find(db, id)) ops.push_back(std::move(*op));
  }
  return ops;
}

// Changes only `op` in memory; the caller must save it. Entries not marked "restoring" keep their
// status and error.
std::vector<std::size_t> UndoSteps::settleEntries(Operation& op, const std::function<std::string(std::size_t)>& backup,
                                                  const std::string& left, const char* changed, const char* gone) {
  std::vector<std::size_t> back;
  for (std::size_t seq = 0; seq < op.entries.size(); ++seq) {
    OperationEntry& entry = op.entries[seq];
    if (entry.status != kRestoring) continue;
    const Found found = look(entry, backup(seq));
    // Both a changed and a missing file become "undo_conflict"; the error set next tells them
    // apart and clears any old text for the other two cases.
    entry.status = found == Found::back ? "undone" : found == Found::asWritten ? left : "undo_conflict";
    entry.error = found == Found::changed ? changed : found == Found::gone ? gone : "";
    if (found == Found::back) back.push_back(seq);
  }
  return back;
}

}  // namespace orvane
