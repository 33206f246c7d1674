#pragma once

#include "index/ServiceContext.h"
#include "journal/Operations.h"
#include "trash/TrashBatch.h"

namespace orvane {

// The undo of a folder merge puts the library back as it was before the merge. A source folder
// the merge moved to the Trash comes back first, from its own Trash batch; then the copies the
// merge made that are unchanged since, and whose originals stand in the source again, go to
// the Trash as one journaled batch. A source that cannot come back (its name taken, or gone
// from the Trash) keeps every copy in place and the undo says why; a copy changed since, or
// gone, or whose original is gone, is left alone and told.
//
// Every step is on the merge's record before it happens: the source marked with its batch, each
// copy marked with the batch that moves it. An undo the service's end cuts short is settled
// from those batches as the Trash's own settle left them: the source back or still in the Trash,
// a copy the batch holds in the Trash taken back, any other still to undo.
class FolderMergeUndo {
 public:
  // The merge's own entry for its source folder moved to the Trash (write mode "trash") names
  // the Trash batch that moved it under this before value.
  static constexpr const char* kSourceBatchKey = "trash_batch";
  // The source folder's step in the merge's record, from its batch: moved to the Trash
  // ("restorable", with its place there) or not ("skipped", with why). For a merge the
  // service's end cut short while its source was being moved.
  static void settleSourceMove(Connection& db, OperationEntry& entry);

  // One at a time (the history's undos are).
  static RestoreOutcome undo(ServiceContext& context, Operation& op);
  // Settles every merge whose undo was cut short; runs after the Trash's batches are settled.
  static void settle(ServiceContext& context);
};

}  // namespace orvane
