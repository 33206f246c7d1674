#include "merge/FolderMergeUndo.h"

#include "base/JsonText.h"
#include "journal/UndoSteps.h"
#include "trash/FreedesktopTrash.h"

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
constexpr const char* kSourceTaken =
    "源文件夹放不回（原位置已有同名项目），副本保留在目标文件夹中。移走或改名该项目后可再次撤销。";
constexpr const char* kSourceGone = "源文件夹放不回（回收站中已找不到，可能已清空），副本保留在目标文件夹中。";
constexpr const char* kOriginalGone = "原文件已不在源文件夹中，副本保留，以免照片从图库中消失。";

std::string valueOf(const OperationEntry& entry, const char* key) {
  const auto before = nlohmann::json::parse(entry.beforeValues, nullptr, false);
  return before.is_object() ? before.value(key, std::string()) : std::string();
}

// The merge's step that moved its source folder to the Trash (its copies are written "copy").
bool isSourceStep(const OperationEntry& entry) { return entry.writeMode == "trash"; }

const OperationEntry* entryFor(const std::optional<Operation>& batch, const std::string& path) {
  if (!batch) return nullptr;
  for (const auto& moved : batch->entries) {
    if (moved.filePath == path) return &moved;
  }
  return nullptr;
}

// Where the source folder stands now, told on its step: back ("undone"), still in the Trash to
// be put back ("restorable"), or unable to come back ("undo_conflict", with why). Its batch says
// whether it came back; the disk says why not.
void tellSource(OperationEntry& entry, const std::optional<Operation>& batch) {
  const OperationEntry* moved = entryFor(batch, entry.filePath);
  if (moved && !moved->trashPath.empty()) {
    entry.trashPath = moved->trashPath;
    entry.infoPath = moved->infoPath;
  }
  entry.error.clear();
  if (moved && moved->status == "undone") {
    entry.status = "undone";
    return;
  }
  struct stat st {};
  const bool inPlace = ::lstat(entry.filePath.c_str(), &st) == 0;
  if (FreedesktopTrash().holds({entry.filePath, entry.trashPath, entry.infoPath})) {
    entry.status = inPlace ? "undo_conflict" : "restorable";
    if (inPlace) {
      entry.error = kSourceTaken;
    } else if (moved && !moved->error.empty()) {
      entry.error = "源文件夹未能从回收站放回（" + moved->error + "），副本保留在目标文件夹中。";
    }
    return;
  }
  // Put back by another hand (a file manager's restore), or gone for good.
  entry.status = inPlace && S_ISDIR(st.st_mode) ? "undone" : "undo_conflict";
  if (entry.status != "undone") entry.error = kSourceGone;
}

// The entries of a Trash batch by the path each moved from.
using Moved = std::unordered_map<std::string, const OperationEntry*>;

// Settles the steps of `op` still marked as being taken back, each from its batch: the source
// folder as its batch and the disk tell (tellSource); a copy the batch holds in the Trash (put
// back from there or not) is taken back; one it never moved, or the user has since put back, is
// still to undo. A batch still unsettled leaves its steps marked until it is. Saved, with the
// merge's status; false when none was marked.
bool settleMarked(ServiceContext& context, Operation& op) {
  std::map<std::string, std::optional<Operation>> batches;
  std::map<std::string, Moved> byPath;
  bool any = false;
  for (auto& entry : op.entries) {
    if (entry.status != UndoSteps::kRestoring) continue;
    const std::string id = valueOf(entry, isSourceStep(entry) ? FolderMergeUndo::kSourceBatchKey : kBatchKey);
    if (auto [it, fresh] = batches.try_emplace(id); fresh && !id.empty()) {
      it->second = Operations::find(context.db.reader(), id);
      if (it->second) {
        for (const auto& moved : it->second->entries) byPath[id].emplace(moved.filePath, &moved);
      }
    }
    const auto& batch = batches[id];
    if (batch && batch->status == "running") continue;
    any = true;
    if (isSourceStep(entry)) {
      tellSource(entry, batch);
      continue;
    }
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

void finish(ServiceContext& context, Operation& op, const std::string& was) {
  op.status = UndoSteps::statusAfter(op, was);
  op.finishedAt = Operations::now();
  context.db.write([&](Connection& db) { Operations::save(db, op); });
}

// Puts the source folder the merge moved to the Trash back in place, from its own batch; false
// when it stays out (told in `outcome`, with its reason on its step).
bool bringBackSource(ServiceContext& context, Operation& op, std::size_t seq, RestoreOutcome& outcome) {
  OperationEntry& entry = op.entries[seq];
  context.db.write([&](Connection& db) { UndoSteps::mark(db, op, {seq}); });
  auto batch = Operations::find(context.db.reader(), valueOf(entry, FolderMergeUndo::kSourceBatchKey));
  if (batch && batch->kind != "trash") batch.reset();
  const RestoreOutcome back = batch ? restoreTrashOperation(context, *batch) : RestoreOutcome{};
  tellSource(entry, batch);
  if (entry.status == "restorable" && entry.error.empty()) {
    entry.error = "源文件夹放不回（找不到它移入回收站的记录），副本保留在目标文件夹中。";
  }
  UndoSteps::record(context.db, op, seq);
  if (entry.status == "undone") {
    if (!back.restored.empty()) outcome.restored.push_back(entry.indexPath);
    return true;
  }
  if (entry.status == "undo_conflict") {
    outcome.conflicts.push_back({entry.indexPath, entry.error == kSourceTaken ? "replaced" : "missing"});
  } else {
    outcome.failures.push_back({entry.indexPath, entry.error});
  }
  return false;
}

}  // namespace

void FolderMergeUndo::settleSourceMove(Connection& db, OperationEntry& entry) {
  const auto batch = Operations::find(db, valueOf(entry, kSourceBatchKey));
  const OperationEntry* moved = entryFor(batch, entry.filePath);
  if (moved && moved->status == "restorable") {
    entry.status = "restorable";
    entry.trashPath = moved->trashPath;
    entry.infoPath = moved->infoPath;
    entry.error.clear();
  } else {
    entry.status = "skipped";
    entry.error = "合并被中断，源文件夹未移入回收站。";
  }
}

RestoreOutcome FolderMergeUndo::undo(ServiceContext& context, Operation& op) {
  if (auto fresh = Operations::find(context.db.reader(), op.opId)) op = std::move(*fresh);
  settleMarked(context, op);
  const std::string was = op.status;
  RestoreOutcome outcome;
  bool sourceTold = false;
  // The source folder first: before the merge its photos were there, and without it the copies
  // are all the library has of them.
  for (std::size_t seq = 0; seq < op.entries.size(); ++seq) {
    const OperationEntry& entry = op.entries[seq];
    if (!isSourceStep(entry) || (entry.status != "restorable" && entry.status != "undo_conflict")) continue;
    sourceTold = true;
    if (!bringBackSource(context, op, seq, outcome)) {
      finish(context, op, was);
      return outcome;
    }
  }
  std::vector<std::size_t> refused;
  std::vector<std::size_t> todo;
  std::vector<TrashTarget> targets;
  for (std::size_t seq = 0; seq < op.entries.size(); ++seq) {
    OperationEntry& entry = op.entries[seq];
    if (isSourceStep(entry) || (entry.status != "copied" && entry.status != "undo_conflict")) continue;
    struct stat st {};
    const auto refuse = [&](const char* reason, const char* error) {
      entry.status = "undo_conflict";
      entry.error = error;
      outcome.conflicts.push_back({entry.indexPath, reason});
      refused.push_back(seq);
    };
    if (::lstat(entry.filePath.c_str(), &st) != 0) {
      refuse("missing", "副本已不在原处，无需撤销。");
    } else if (!Operations::unchangedSince(entry, entry.filePath)) {
      refuse("modified", "副本在合并后被改动或替换过，为保护改动未移走。");
    } else if (!entry.sourcePath.empty() && ::lstat(entry.sourcePath.c_str(), &st) != 0) {
      refuse("source_missing", kOriginalGone);
    } else {
      todo.push_back(seq);
      targets.push_back({entry.indexPath, entry.filePath, "", false});
    }
  }
  if (todo.empty() && outcome.conflicts.empty()) {
    // Nothing of the merge is left in place; its source may just have come back.
    if (sourceTold) finish(context, op, was);
    outcome.alreadyUndone = outcome.restored.empty();
    return outcome;
  }
  const std::string batchId = Operations::newId("trash");
  for (const std::size_t seq : todo) op.entries[seq].beforeValues = jsonText(nlohmann::json{{kBatchKey, batchId}});
  context.db.write([&](Connection& db) {
    for (const std::size_t seq : refused) Operations::updateEntry(db, op.opId, seq, op.entries[seq]);
    UndoSteps::mark(db, op, todo);
  });
  // The batch records each copy's move before it happens and takes the moved ones out of the
  // index.
  const Operation moved = todo.empty() ? Operation{} : trashJournaled(context, targets, {}, batchId);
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
  finish(context, op, was);
  return outcome;
}

void FolderMergeUndo::settle(ServiceContext& context) {
  for (Operation& op : UndoSteps::cutShort(context.db.reader(), kKind)) {
    if (!settleMarked(context, op)) continue;
    const auto undone = std::count_if(op.entries.begin(), op.entries.end(),
                                      [](const OperationEntry& e) { return e.status == "undone"; });
    std::cerr << "orvane-core: the undo of the folder merge " << op.opId << " was interrupted; " << undone
              << " steps are taken back" << std::endl;
  }
}

}  // namespace orvane
