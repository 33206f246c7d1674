#pragma once

#include "content/ContentHashes.h"
#include "index/Database.h"
#include "journal/Operations.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace orvane {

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

  // The operations of a kind whose undo the service's end cut short: entries still "restoring".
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
