#pragma once

#include "content/ContentHashes.h"
#include "index/Database.h"
#include "journal/Operations.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace orvane {

// What an undo did (of a Trash batch: what putting it back did).
struct RestoreOutcome {
  bool alreadyUndone = false;      // nothing was left to put back
  std::vector<std::string> restored;  // index paths now back
  struct Item {
    std::string path;
    std::string reason;  // "missing", "replaced", "modified" for conflicts; the error text for failures
  };
  std::vector<Item> conflicts;  // refused, to protect what is there now or what changed
  std::vector<Item> failures;   // could not be put back; still to undo
};

// An undo that records each file as it puts it back: the files it is about to change are on
// record before the first one changes, and each file's outcome is recorded with the index's
// change for it as soon as it is back or refused. The service's end at any moment leaves at
// most the files not yet reached in doubt, and the next start settles them from what they hold.
class UndoSteps {
 public:
  // The word of an entry whose file an undo is putting back.
  static constexpr const char* kRestoring = "restoring";

  // Before the first file changes, in one step: the operation reads "running" and each entry of
  // `files` (those whose undo changes a file) "restoring". Nothing is written without files: an
  // undo of index changes alone records each one whole.
  static void begin(Database& db, const Operation& op, const std::vector<std::size_t>& files);
  // Marks the entries of `seqs` "restoring" (with their paths and before values as `op` holds
  // them) within the caller's write, for an undo whose operation keeps its own status meanwhile.
  static void mark(Connection& db, const Operation& op, const std::vector<std::size_t>& seqs);
  // Entry seq as it is now (put back, refused, or still to undo after a failure), in one step
  // with what the index takes for it.
  static void record(Database& db, const Operation& op, std::size_t seq,
                     const std::function<void(Connection&)>& index = {});
  // The entries of `seqs` as they are now, in one step with what the index takes for them: an
  // undo that puts files back a batch at a time records each batch once. A stop before it leaves
  // the batch's files to the settle, which reads them.
  static void recordBatch(Database& db, const Operation& op, const std::vector<std::size_t>& seqs,
                          const std::function<void(Connection&)>& index = {});

  // One file an undo puts back, where the write left it. What goes back: the original kept at
  // `backup` (its own bytes; a second name of it where the disk allows, so nothing is copied),
  // else `bytes` (a sidecar's old text), else nothing (`remove`: a sidecar the write made goes).
  // `rewrite`, for an edit from before originals were kept, makes the old bytes from the file as
  // it stands when no backup can be read.
  struct PutBack {
    std::size_t seq = 0;
    std::string target;
    std::string backup;
    std::optional<std::string> bytes;
    bool remove = false;
    std::function<bool(const std::string& now, std::string& old, std::string& error)> rewrite;
    std::int64_t mtimeNs = -1;  // the modification time the file gets back; < 0 leaves it
    // Where the file the write made waits to be freed (Backups::release); empty: freed at once.
    std::string spare;
    // Filled in: empty once back; else why not, with `conflict` "missing" or "modified" when the
    // file is gone or changed since the write (refused), empty for a failure worth trying again.
    std::string error;
    std::string conflict;
  };
  // Puts a batch of files back the way the writes write them: each file's twin made ready in
  // parallel (the file claimed from the look that finds it as the write left it until its
  // rename), then the renames, looked at again right before each, then one sync of each folder.
  // `gone` and `changed` are the reasons of the two refusals. Each entry is told as it came out
  // (back "undone", refused "undo_conflict" with why, failed with why and still to undo), in
  // `op` and in `outcome`; the entries back.
  static std::vector<std::size_t> putBack(Operation& op, std::vector<PutBack>& batch, const char* gone,
                                          const char* changed, RestoreOutcome& outcome);
  // The entries of `seqs` in batches of as many files as the writes write at a time, in order.
  static std::vector<std::vector<std::size_t>> inBatches(const std::vector<std::size_t>& seqs);
  // The operation's state from its entries (statusAfter), saved with what `alongside` writes;
  // `none` when no entry is undone or refused, or when `none` is empty what its entries said
  // before the undo.
  static void finish(Database& db, Operation& op, const std::string& none,
                     const std::function<void(Connection&)>& alongside = {});
  // The status an undo (or its settle) leaves from what the entries say now: "undone" once
  // nothing is left to undo, "partial_undone" while some are back, "undo_conflict" when none
  // are back and some were refused, else `otherwise` (what it was before).
  static std::string statusAfter(const Operation& op, const std::string& otherwise);

  // How the undos of one kind of write a stop cut short are settled at the next start.
  struct Settling {
    std::string kind;        // the operations' kind ("gps_edit")
    std::string backupKind;  // where their originals are kept (Backups)
    const char* changed;     // an entry's error when its file changed since the write
    const char* gone;        // and when its file is gone
    // Whether an entry's undo puts a photo's own bytes back, whose digests are then read again.
    std::function<bool(const OperationEntry&)> rewritesPhoto;
    // The index's change for an entry found back, with its photo's digests where it has them.
    std::function<void(Connection&, const OperationEntry&, const std::optional<ContentHashes::Entry>&)> indexBack;
    std::set<std::string> revisions;  // raised once when any file is back
    std::string what;                 // for the log ("GPS write")
  };
  // Settles every undo of the kind that is cut short (settleEntries), with the index of each
  // file found back in the same step, and lets go of the originals no undo needs any more.
  static void settleAll(Database& db, const std::string& dataDir, const Settling& how);

  // Whether the sidecar of an entry written as a sidecar stands as it was before the write:
  // gone again where the write made it, holding its old text where it had one.
  static bool sidecarAsBefore(const OperationEntry& entry);

  // The operations of a kind whose undo the service's end cut short: entries still "restoring",
  // or the operation still running with entries already undone or refused.
  static std::vector<Operation> cutShort(Connection& db, const std::string& kind);
  // Settles the entries of `op` on record as being put back, each from what its file holds
  // now: "undone" when it holds what the undo puts back (its original's bytes, kept at
  // `backup(seq)`, or for a sidecar its old text, or no sidecar where there was none); `left`
  // when it stands as the operation wrote it; else "undo_conflict" with `changed` or `gone` as
  // its error. A file found back gets the modification time the undo gives it, and a temporary
  // twin left beside it goes. The entries found back.
  static std::vector<std::size_t> settleEntries(Operation& op, const std::function<std::string(std::size_t)>& backup,
                                                const std::string& left, const char* changed, const char* gone);
};

}  // namespace orvane
