#include "merge/FolderMergeUndo.h"

#include "base/JsonText.h"
#include "journal/UndoSteps.h"

#include <nlohmann/json.hpp>
#include <sys/stat.h>

#include <algorithm>
#include <iostream>
#include <map>
#include <unordered_map>

namespace orvane {

namespace {

constexpr const char* kKind = "folder_merge";
// The before value of a copy being taken back: the Trash batch that moves it.
constexpr const char* kBatchKey = "undo_batch";

std::string batchOf(const OperationEntry& entry) {
  const auto before = nlohmann::json::parse(entry.beforeValues, nullptr, false);
  return before.is_object() ? before.value(kBatchKey, std::string()) : std::string();
}

// The entries of a Trash batch by the path each moved from.
using Moved = std::unordered_map<std::string, const OperationEntry*>;

// Settles the copies of `op` still marked as being taken back, each from its batch: one the
// batch holds in the Trash (put back from there or not) is taken back; one it never moved, or
// the user has since put back, is still to undo. A batch still unsettled leaves its copies
// marked until it is. Saved, with the merge's status; false when none was marked.
bool settleMarked(ServiceContext& context, Operation& op) {
  std::map<std::string, std::optional<Operation>> batches;
  std::map<std::string, Moved> byPath;
  bool any = false;
  for (auto& entry : op.entries) {
    if (entry.status != "restoring") continue;
    const std::string id = batchOf(entry);
    if (auto [it, fresh] = batches.try_emplace(id); fresh && !id.empty()) {
      it->second = Operations::find(context.db.reader(), id);
      if (it->second) {
        for (const auto& moved : it->second->entries) byPath[id].emplace(moved.filePath, &moved);
      }
    }
    const auto& batch = batches[id];
    if (batch && batch->status == "running") continue;
    any = true;
    const auto found = byPath[id].find(entry.filePath);
    const OperationEntry* moved = found == byPath[id].end() ? nullptr : found->second;
    if (moved && (moved->status == "restorable" || moved->status == "undo_conflict")) {
      entry.status = "undone";
      entry.trashPath = moved->trashPath;
    } else {
      entry.status = "copied";
      entry.beforeValues.clear();
    }
    entry.error.clear();
  }
  if (!any) return false;
  op.status = UndoSteps::statusAfter(op, op.status);
  op.finishedAt = Operations::now();
  context.db.write([&](Connection& db) { Operations::save(db, op); });
  return true;
}

}  // namespace

RestoreOutcome FolderMergeUndo::undo(ServiceContext& context, Operation& op) {
  if (auto fresh = Operations::find(context.db.reader(), op.opId)) op = std::move(*fresh);
  settleMarked(context, op);
  RestoreOutcome outcome;
  std::vector<std::size_t> refused;
  std::vector<std::size_t> todo;
  std::vector<TrashTarget> targets;
  for (std::size_t seq = 0; seq < op.entries.size(); ++seq) {
    OperationEntry& entry = op.entries[seq];
    if (entry.status != "copied" && entry.status != "undo_conflict") continue;
    struct stat st {};
    if (::lstat(entry.filePath.c_str(), &st) != 0) {
      entry.status = "undo_conflict";
      entry.error = "副本已不在原处，无需撤销。";
      outcome.conflicts.push_back({entry.indexPath, "missing"});
      refused.push_back(seq);
    } else if (!Operations::unchangedSince(entry, entry.filePath)) {
      entry.status = "undo_conflict";
      entry.error = "副本在合并后被改动或替换过，为保护改动未移走。";
      outcome.conflicts.push_back({entry.indexPath, "modified"});
      refused.push_back(seq);
    } else {
      todo.push_back(seq);
      targets.push_back({entry.indexPath, entry.filePath, "", false});
    }
  }
  if (todo.empty() && outcome.conflicts.empty()) {
    outcome.alreadyUndone = true;
    return outcome;
  }
  const std::string was = op.status;
  const std::string batchId = Operations::newId("trash");
  for (const std::size_t seq : todo) op.entries[seq].beforeValues = jsonText(nlohmann::json{{kBatchKey, batchId}});
  context.db.write([&](Connection& db) {
    for (const std::size_t seq : refused) Operations::updateEntry(db, op.opId, seq, op.entries[seq]);
    UndoSteps::mark(db, op, todo);
  });
  // The batch records each copy's move before it happens and takes the moved ones out of the
  // index.
  const Operation moved = trashJournaled(context, targets, {}, batchId);
  for (std::size_t i = 0; i < todo.size(); ++i) {
    OperationEntry& entry = op.entries[todo[i]];
    const OperationEntry& result = moved.entries[i];
    if (result.status == "restorable") {
      entry.status = "undone";
      entry.trashPath = result.trashPath;
      entry.error.clear();
      outcome.restored.push_back(entry.indexPath);
    } else {
      entry.beforeValues.clear();
      entry.error = result.error;
      outcome.failures.push_back({entry.indexPath, result.error});
    }
  }
  op.status = UndoSteps::statusAfter(op, was);
  op.finishedAt = Operations::now();
  context.db.write([&](Connection& db) { Operations::save(db, op); });
  return outcome;
}

void FolderMergeUndo::settle(ServiceContext& context) {
  for (Operation& op : UndoSteps::cutShort(context.db.reader(), kKind)) {
    if (!settleMarked(context, op)) continue;
    const auto undone = std::count_if(op.entries.begin(), op.entries.end(),
                                      [](const OperationEntry& e) { return e.status == "undone"; });
    std::cerr << "orvane-core: the undo of the folder merge " << op.opId << " was interrupted; " << undone
              << " copies are in the Trash" << std::endl;
  }
}

}  // namespace orvane
