#pragma once

#include "index/ServiceContext.h"
#include "journal/Operations.h"
#include "trash/TrashBatch.h"

namespace orvane {

// The undo of a folder merge: the copies it made that are unchanged since go to the Trash as one
// journaled batch, the source folder untouched; a copy changed since, or gone, is left alone and
// told. Before the first copy moves, each is marked on the merge's record with the batch's id,
// so an undo the service's end cuts short is settled from that batch as the Trash's own settle
// left it: a copy the batch holds in the Trash counts as taken back, any other is still to undo.
class FolderMergeUndo {
 public:
  // One at a time (the history's undos are).
  static RestoreOutcome undo(ServiceContext& context, Operation& op);
  // Settles every merge whose undo was cut short; runs after the Trash's batches are settled.
  static void settle(ServiceContext& context);
};

}  // namespace orvane
