#pragma once

#include "index/ServiceContext.h"
#include "journal/Operations.h"
#include "journal/UndoSteps.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace orvane {

// Asked right before an indexed file is moved: the reason it must stay, or nothing.
using TrashCheck = std::function<std::optional<std::string>(const std::string& indexPath)>;

// One thing a caller wants in the Trash: a file or a whole folder, or why it may not go.
struct TrashTarget {
  std::string indexPath;            // the path as the caller and the index name it
  std::optional<std::string> real;  // the path to move, its links resolved; none when refused
  std::string error;                // why it is refused
  bool folder = false;
};

// Moves the targets to the desktop Trash as one journaled batch: the batch is on record before
// any file moves and each file's Trash slot before it moves, so a service that stops midway
// leaves a batch that is settled truthfully on the next start. Moved files (a folder with its
// contents) leave the index and the revision rises. One batch at a time, never beside a
// restore. The operation comes back with every entry's outcome; "restorable" entries moved.
// `batchId`, when given, is the batch's id (an undo that moves files puts it on its own record
// first, to find the batch again after a restart).
Operation trashJournaled(ServiceContext& context, const std::vector<TrashTarget>& targets,
                         const TrashCheck& check = {}, const std::string& batchId = {});

// Moves indexed files to the Trash as one batch (trashJournaled over the files the index knows
// and the library's folders hold). The answer is the Trash reply: trashed_count,
// trashed_files, failed_files [{path, error}], batch_id, restorable_count.
nlohmann::json trashAsBatch(ServiceContext& context, const std::vector<std::string>& paths,
                            const TrashCheck& check = {});

// Puts the files of a Trash operation back where they were: never over a file that stands at
// the original path, never a file that changed in the Trash, and not what the Trash no longer
// holds. Each refusal is told per file; the operation and its entries are updated, the index
// and revision follow. Serialised with trashJournaled.
RestoreOutcome restoreTrashOperation(ServiceContext& context, Operation& op);

// Why an undo of op put nothing back, in the user's words (the reason its first refused file
// gave, and how many were refused); empty when something came back or op was undone already.
// Every route that undoes answers 409 with it, so the same batch gets the same answer.
std::string nothingRestoredReason(const Operation& op, const RestoreOutcome& outcome);

// Settles every Trash batch the service stopped in from what lies on disk (on start, before
// any request).
void settleUnfinishedTrashBatches(ServiceContext& context);

}  // namespace orvane
