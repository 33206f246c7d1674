#pragma once

#include "content/ContentHashes.h"
#include "index/Database.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orvane {

// One file of an operation and what undoing it needs.
struct OperationEntry {
  std::string filePath;   // the file as it was, its real path
  std::string indexPath;  // its path in the index
  std::string trashPath;  // where it lies in the Trash
  std::string infoPath;   // its Trash info file
  // "pending" and "moving" (journaled before the file moves, with its Trash slot) until the
  // move ends; then "restorable" or "failed"; "restoring" while an undo puts it back; after an
  // undo "undone" or "undo_conflict".
  std::string status;
  std::string error;      // why the last step failed, for the user; empty when none
  // How the change was written: "trash" (moved there), "copy", "embedded", "sidecar", "db_only".
  std::string writeMode = "trash";
  std::string sourcePath;   // the file it came from, where there is one (a copy's original)
  std::string changedTags;  // a JSON object of tag name to new value; empty when none
  // The file right after the operation wrote or moved it; an undo refuses a file that no
  // longer matches. size < 0: not taken (the undo then trusts the file).
  std::int64_t size = -1;
  std::int64_t mtimeNs = 0;
  std::int64_t ctimeNs = 0;
  // What an undo puts back, as a JSON object the operation's kind reads; empty when none. A
  // Trash move keeps here too what proves its slot its own after a stop.
  std::string beforeValues;
};

// One library-changing operation, such as one Trash batch.
struct Operation {
  std::string opId;        // letters, digits, '-' and '_' only
  std::string kind;        // "trash", "folder_merge", "time_edit", "gps_edit"
  // "running" while files move; then "done", "partial", "failed", "undone", "partial_undone",
  // "undo_conflict".
  std::string status;
  std::string createdAt;   // local time, "yyyy-MM-ddTHH:mm:ss"
  std::string finishedAt;  // the time of the last change
  std::vector<OperationEntry> entries;
};

// The durable operation log, which undo reads and the history lists.
class Operations {
 public:
  static std::string newId(const std::string& kind);
  static std::string now();

  // Call inside a write transaction.
  static void record(Connection& db, const Operation& op);
  // Adds one entry to an operation on record (a copy as it lands); seq is its place.
  static void addEntry(Connection& db, const std::string& opId, std::size_t seq, const OperationEntry& entry);
  // Writes back the statuses and errors of the operation and its entries.
  static void update(Connection& db, const Operation& op);
  // Writes back the operation and every one of its entries whole.
  static void save(Connection& db, const Operation& op);
  // Writes back one entry whole (its paths, status, error, stamp and before values).
  static void updateEntry(Connection& db, const std::string& opId, std::size_t seq, const OperationEntry& entry);
  // Writes back the entries of `seqs` whole, as `op` holds them.
  static void updateEntries(Connection& db, const Operation& op, const std::vector<std::size_t>& seqs);
  // Writes back only the status and error of the entries of `seqs`: what an undo changes.
  static void updateOutcomes(Connection& db, const Operation& op, const std::vector<std::size_t>& seqs);
  // The operations of a kind that were still running when the service stopped.
  static std::vector<std::string> unfinished(Connection& db, const std::string& kind);
  static std::optional<Operation> find(Connection& db, const std::string& opId);
  // The operation without its entries.
  static std::optional<Operation> head(Connection& db, const std::string& opId);
  // Takes the file's stamp as it is now into the entry.
  static void stamp(OperationEntry& entry, const std::string& path);
  // Whether a write cut short had renamed its new file into place at target: one stands now
  // where there was none, or another file than the one read (inodeBefore, from the record).
  static bool replacedOnDisk(const std::string& target, bool existed, std::int64_t inodeBefore);
  // The entry's file still looks as the operation left it (or no stamp was taken).
  static bool unchangedSince(const OperationEntry& entry, const std::string& path);
  // The same, of the stamp just taken of its file.
  static bool unchangedAs(const OperationEntry& entry, const std::optional<FileStamp>& now);
  // A file our own move took away and brought back unchanged (to the Trash and back): the
  // entries of other operations that matched it before the move, by size, modification and
  // change time, match it as it is now, whose change time the two renames moved.
  // One statement for them all: (path, its change time before the move) each.
  static void carryStamps(Connection& db, const std::vector<std::pair<std::string, std::int64_t>>& files,
                          const std::string& exceptOpId);
  // The status of an operation a stop cut short, settled from its files: "done" when every file
  // it set out to change changed, "partial" when some did, "stopped" when none did and none
  // failed (the stop came first), else "failed". Files the stop kept it from reaching are no
  // failures.
  static std::string settledStatus(std::size_t changed, std::size_t notReached, std::size_t failed);
};

}  // namespace orvane
