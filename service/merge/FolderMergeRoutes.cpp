#include "base/JsonText.h"
#include "base/PathText.h"
#include "base/SafeFiles.h"
#include "content/BackupPlaces.h"
#include "http/HttpServer.h"
#include "http/RequestBody.h"
#include "index/Indexer.h"
#include "index/PathGuard.h"
#include "index/Revision.h"
#include "journal/Operations.h"
#include "merge/FolderMerge.h"
#include "merge/FolderMergeRoutes.h"
#include "merge/FolderMergeUndo.h"
#include "trash/TrashBatch.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <set>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane {

namespace {

constexpr const char* kJobKind = "folder_merge";
constexpr long long kDefaultPairs = 16;
constexpr long long kMaxPairs = 200;
constexpr std::size_t kCopyThreads = 4;
// A copy a merge the service's end cut short never finished.
constexpr const char* kCopyInterrupted = "合并被中断，这个文件未复制。";

bool allVolumesOf(const std::string& scope) {
  if (scope != "local" && scope != "all") throw http::Refusal(400, "scope 应为 local 或 all。");
  return scope == "all";
}

std::string folderParam(std::string path, std::string_view key) {
  return withoutTrailingSlashes(PathGuard::requestPath(std::move(path), key));
}

// The job as the merge sheet reads it: "starting" until its thread takes up the work, then
// "running", "done" or "error".
nlohmann::json statusOf(const Job& job) {
  nlohmann::json j = job.toJson();
  const std::string status = j.value("status", "");
  std::string state = j.value("state", "starting");
  if (status == "done") state = j.value("failed_files", 0) > 0 ? "error" : "done";
  if (status == "error" || status == "stopped") state = "error";
  nlohmann::json out = {{"job_id", job.id()}, {"state", state}, {"message", j.value("message", "")}};
  for (const char* key : {"phase", "target_folder", "source_folder", "trash_source_after", "source_trashed",
                          "source_trash_error", "trash_batch_id", "total_files", "copied_files", "skipped_files",
                          "failed_files", "op_id"}) {
    if (j.contains(key)) out[key] = j[key];
  }
  const std::string error = j.value("error", "");
  if (!error.empty()) out["error"] = error;
  if (status == "stopped" && error.empty()) out["error"] = "合并已中止。";
  return out;
}

// Whether every source file still stands as the plan saw it, nothing was added, and every
// identical copy in the target is still where it was verified: the source folder may go.
std::optional<std::string> sourceStillCovered(Connection& db, const MergePlan& planned,
                                              const std::vector<std::pair<std::string, FileStamp>>& covered) {
  const MergePlan now = FolderMerge::plan(db, planned.target, planned.source, false);
  if (now.sourceSnapshot.size() != planned.sourceSnapshot.size() || !now.unmanaged.empty()) {
    return "源文件夹在合并期间有变动，未移入回收站。";
  }
  for (std::size_t i = 0; i < now.sourceSnapshot.size(); ++i) {
    const auto& [path, stamp] = now.sourceSnapshot[i];
    if (path != planned.sourceSnapshot[i].first || !stamp.sameContentKey(planned.sourceSnapshot[i].second)) {
      return "源文件夹在合并期间有变动，未移入回收站。";
    }
  }
  for (const auto& [path, stamp] : covered) {
    const auto there = FileStamp::of(path);
    if (!there || !there->sameContentKey(stamp)) return "目标文件夹中的副本在合并期间有变动，源文件夹未移入回收站。";
  }
  return std::nullopt;
}

std::string journalPath(const ServiceContext& context, const std::string& opId) {
  return context.dataDir + "/merges/" + opId + ".json";
}

// What a restart needs to tell how far a merge got: its folders, the copies it planned, the
// files it could not read to verify and whether its source was to go to the Trash.
void writeJournal(const ServiceContext& context, const std::string& opId, const MergePlan& plan, bool trashAfter) {
  std::error_code ec;
  std::filesystem::create_directories(context.dataDir + "/merges", ec);
  std::string error;
  const nlohmann::json journal{{"target", plan.target},
                               {"source", plan.source},
                               {"planned", static_cast<std::int64_t>(plan.toCopy.size())},
                               {"unverified", plan.unverified},
                               {"trash_source", trashAfter}};
  replaceFile(journalPath(context, opId), jsonText(journal), 0600, error);
}

void removeJournal(const ServiceContext& context, const std::string& opId) {
  ::unlink(journalPath(context, opId).c_str());
}

// A merge the service's end cut short: its hidden temporaries go, the copies on record stay
// counted and undoable, and those still in place are indexed. A copy or the source's move the
// stop kept it from is no failure: the merge reads "done" when every step it set out to take
// landed, "partial" when some did, "stopped" when none did.
void recoverMerges(ServiceContext& context) {
  const auto ids = Operations::unfinished(context.db.reader(), "folder_merge");
  if (ids.empty()) return;
  std::vector<std::string> copies;
  for (const auto& id : ids) {
    auto op = Operations::find(context.db.reader(), id);
    if (!op) continue;
    std::set<std::string> folders;
    std::string text;
    std::string error;
    nlohmann::json journal = nlohmann::json::object();
    if (readWholeFile(journalPath(context, id), text, error, 1 << 20)) {
      journal = nlohmann::json::parse(text, nullptr, false);
      if (!journal.is_object()) journal = nlohmann::json::object();
      folders.insert(journal.value("target", ""));
    }
    std::size_t landed = 0, settled = 0, notReached = 0, failed = 0;
    bool sourceMoved = false;
    for (auto& entry : op->entries) {
      if (entry.writeMode == "trash") {
        if (entry.status == "moving") FolderMergeUndo::settleSourceMove(context.db.reader(), entry);
        sourceMoved = entry.status == "restorable";
        notReached += entry.status == "skipped";
        continue;
      }
      folders.insert(parentOf(entry.filePath));
      if (entry.status == "copying") {
        // A copy caught taking its name: the rename is one step, so its temporary still there
        // means the copy never landed, and gone means it stands under its name.
        const auto before = nlohmann::json::parse(entry.beforeValues, nullptr, false);
        const std::string temp = before.is_object() ? before.value("temp", "") : "";
        const std::int64_t inode = before.is_object() ? before.value("inode", std::int64_t{-1}) : -1;
        struct stat st {};
        if (!temp.empty() && ::lstat(temp.c_str(), &st) != 0 && ::lstat(entry.filePath.c_str(), &st) == 0 &&
            (inode < 0 || static_cast<std::int64_t>(st.st_ino) == inode)) {
          entry.status = "copied";
          Operations::stamp(entry, entry.filePath);
        } else {
          entry.status = "skipped";
          entry.error = kCopyInterrupted;
        }
        entry.beforeValues.clear();
      }
      landed += entry.status == "copied";
      settled += entry.status == "copied" || (entry.status == "skipped" && entry.error != kCopyInterrupted);
      notReached += entry.status == "skipped" && entry.error == kCopyInterrupted;
      failed += entry.status == "failed";
    }
    for (const auto& folder : folders) {
      if (!folder.empty()) FolderMerge::removeLeftovers(folder);
    }
    for (const auto& entry : op->entries) {
      if (entry.status == "copied" && Operations::unchangedSince(entry, entry.filePath)) copies.push_back(entry.filePath);
    }
    // Without its journal nothing says how many copies it planned: it counts as cut short.
    const bool complete = journal.contains("planned") &&
                          settled == journal.value("planned", std::size_t{0}) && journal.value("unverified", 0) == 0 &&
                          (!journal.value("trash_source", false) || sourceMoved);
    op->status = Operations::settledStatus(landed + (sourceMoved ? 1 : 0), complete ? notReached : notReached + 1, failed);
    op->finishedAt = Operations::now();
    context.db.write([&](Connection& db) { Operations::save(db, *op); });
    removeJournal(context, id);
    std::cout << "orvane-core: folder merge " << id << " was cut short; " << op->entries.size()
              << " files on record, temporaries removed, settled as " << op->status << std::endl;
  }
  if (copies.empty()) return;
  // Indexing the copies can take a while: a job, so the service answers meanwhile.
  context.jobs.start(
      "folder_merge_recovery", [&context, copies](Job& job) {
        job.setTotal(static_cast<std::int64_t>(copies.size()));
        Indexer(context.db, context.dataDir).indexPaths(copies);
        job.finish("done");
      });
}

void runMerge(Job& job, ServiceContext& context, const std::string& target, const std::string& source,
              bool trashAfter, bool protect) {
  job.setExtra("state", "running");
  job.setExtra("phase", "planning");
  job.setMessage("正在按内容哈希核对两个文件夹…");
  FolderMerge::removeLeftovers(target);
  const MergePlan plan = FolderMerge::plan(context.db.reader(), target, source, protect);
  const auto total = static_cast<std::int64_t>(plan.toCopy.size());
  job.setTotal(total);
  job.setExtra("total_files", total);
  job.setExtra("phase", "copying");

  std::int64_t copied = 0;
  std::int64_t skipped = static_cast<std::int64_t>(plan.duplicates.size());
  std::int64_t failed = plan.unverified;
  std::string firstError = plan.unverified > 0 ? std::to_string(plan.unverified) + " 个文件无法读取核验" : "";
  std::vector<std::string> placed;
  // The history's record of the merge: on record from the start, and each verified copy on
  // record as soon as it lands, with its original and its stamp, so a merge the service's
  // end cuts short still counts and can undo every copy it made. The journal names the
  // folders, for the clean-up at the next start.
  Operation record{Operations::newId("merge"), "folder_merge", "running", Operations::now(), "", {}};
  writeJournal(context, record.opId, plan, trashAfter);
  context.db.write([&](Connection& db) { Operations::record(db, record); });
  // Each copy is on record before it takes its name ("copying", with its hidden temporary)
  // and told as it ends, so whatever a kill leaves is settled from the disk at the next start.
  const auto addEntry = [&](OperationEntry entry) {
    const std::size_t seq = record.entries.size();
    record.entries.push_back(entry);
    context.db.write([&](Connection& db) { Operations::addEntry(db, record.opId, seq, entry); });
    return seq;
  };
  const auto updateEntry = [&](std::size_t seq) {
    context.db.write([&](Connection& db) { Operations::updateEntry(db, record.opId, seq, record.entries[seq]); });
  };
  // Every target file that holds the bytes of a source file, as verified.
  std::vector<std::pair<std::string, FileStamp>> covered;
  for (const auto& file : plan.duplicates) covered.emplace_back(file.twin, *file.twinStamp);
  job.setExtra("skipped_files", skipped);
  job.setExtra("failed_files", failed);
  // A few files at a time: each copy waits on its own sync and read-back, so several
  // overlap on one disk. Names are taken without replacing, so two copies never collide.
  std::mutex progress;
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (std::size_t i; (i = next.fetch_add(1)) < plan.toCopy.size();) {
      if (job.stopRequested()) return;
      const MergeFile& file = plan.toCopy[i];
      std::string where;
      std::string error;
      std::optional<std::size_t> seq;
      const auto placing = [&](const std::string& name, const std::string& temp) {
        std::lock_guard lock(progress);
        OperationEntry entry{name, name, "", "", "copying", "", "copy", file.path};
        // The copy's inode tells a restart whether the file under the name is this copy or one
        // that stood there already (the same photo: the copy is then dropped, not placed).
        struct stat st {};
        nlohmann::json before{{"temp", temp}};
        if (::lstat(temp.c_str(), &st) == 0) before["inode"] = static_cast<std::int64_t>(st.st_ino);
        entry.beforeValues = jsonText(before);
        if (seq) {
          record.entries[*seq] = std::move(entry);
          updateEntry(*seq);
        } else {
          seq = addEntry(std::move(entry));
        }
      };
      const auto outcome =
          FolderMerge::copyVerified(file, parentOf(joinPath(target, file.relative)), where, error, placing);
      const auto stamp = outcome == FolderMerge::Copy::Failed ? std::nullopt : FileStamp::of(where);
      std::lock_guard lock(progress);
      job.setMessage("正在复制并核验 " + file.relative);
      OperationEntry entry{joinPath(target, file.relative), "", "", "", "failed", error, "copy", file.path};
      if (outcome == FolderMerge::Copy::Failed) {
        ++failed;
        if (firstError.empty()) firstError = file.relative + "：" + error;
      } else {
        if (stamp) covered.emplace_back(where, *stamp);
        entry = {where, where, "", "", outcome == FolderMerge::Copy::Copied ? "copied" : "skipped", "", "copy", file.path};
        if (outcome == FolderMerge::Copy::Copied) {
          ++copied;
          placed.push_back(where);
          if (stamp) entry.size = stamp->size, entry.mtimeNs = stamp->mtimeNs, entry.ctimeNs = stamp->ctimeNs;
        } else {
          ++skipped;
          entry.error = "目标文件夹中已有相同的文件。";
        }
      }
      if (seq) {
        record.entries[*seq] = std::move(entry);
        updateEntry(*seq);
      } else if (outcome != FolderMerge::Copy::AlreadyThere) {
        addEntry(std::move(entry));
      }
      job.addProcessed();
      job.setExtra("copied_files", copied);
      job.setExtra("skipped_files", skipped);
      job.setExtra("failed_files", failed);
    }
  };
  std::vector<std::thread> workers;
  const std::size_t threads = std::min<std::size_t>(kCopyThreads, plan.toCopy.size());
  for (std::size_t t = 1; t < threads; ++t) workers.emplace_back(work);
  work();
  for (auto& worker : workers) worker.join();
  job.setExtra("copied_files", copied);

  job.setExtra("phase", "indexing");
  if (!placed.empty()) Indexer(context.db, context.dataDir).indexPaths(placed);

  bool trashed = false;
  if (trashAfter && !job.stopRequested()) {
    std::optional<std::string> refusal;
    if (failed > 0) {
      refusal = "有文件未能复制核验，源文件夹保留原处。";
    } else if (plan.trashBlock) {
      refusal = *plan.trashBlock;
    } else {
      job.setExtra("phase", "trashing");
      refusal = sourceStillCovered(context.db.reader(), plan, covered);
    }
    if (!refusal) {
      // The source's move is a step of the merge, on its record with the batch that moves it
      // before the folder moves, so the merge's undo puts the folder back first. The one
      // journaled Trash path moves it and takes the folder's files out of the index.
      const std::string batchId = Operations::newId("trash");
      OperationEntry step{source, source, "", "", "moving", "", "trash", ""};
      step.beforeValues = jsonText(nlohmann::json{{FolderMergeUndo::kSourceBatchKey, batchId}});
      const std::size_t seq = addEntry(step);
      const Operation op = trashJournaled(context, {{source, source, "", true}}, {}, batchId);
      OperationEntry& entry = record.entries[seq];
      if (!op.entries.empty() && op.entries.front().status == "restorable") {
        trashed = true;
        job.setExtra("trash_batch_id", op.opId);
        entry.status = "restorable";
        entry.trashPath = op.entries.front().trashPath;
        entry.infoPath = op.entries.front().infoPath;
      } else {
        refusal = op.entries.empty() || op.entries.front().error.empty() ? "源文件夹未能移入回收站。"
                                                                          : op.entries.front().error;
        entry.status = "skipped";
        entry.error = "源文件夹未移入回收站：" + *refusal;
      }
      updateEntry(seq);
    }
    if (refusal) job.setExtra("source_trash_error", *refusal);
  }
  job.setExtra("source_trashed", trashed);
  // A source left in place after a merge is a backup of its target: a duplicate cleanup keeps
  // the target's copies, the ones the user merged into.
  if (!trashed && !job.stopRequested()) BackupPlaces::remember(context.db, source, "merge_source");
  job.setExtra("phase", "done");
  record.status = failed > 0 ? (copied > 0 ? "partial" : "failed") : (job.stopRequested() ? "stopped" : "done");
  record.finishedAt = Operations::now();
  context.db.write([&](Connection& db) { Operations::update(db, record); });
  removeJournal(context, record.opId);
  job.setExtra("op_id", record.opId);
  if (failed > 0) {
    job.setMessage("合并未全部完成：已补齐 " + std::to_string(copied) + " 张，" + std::to_string(failed) + " 个文件失败");
    job.finish("error", std::to_string(failed) + " 个文件未能复制核验，例如 " + firstError);
    return;
  }
  if (job.stopRequested()) {
    job.finish("stopped", "合并已中止，已补齐 " + std::to_string(copied) + " 张。");
    return;
  }
  // The sheet shows this as the job's last word: the same words as the completion notice.
  const std::string n = std::to_string(copied);
  std::string trashError;
  {
    const auto j = job.toJson();
    trashError = j.value("source_trash_error", "");
  }
  if (!trashError.empty()) {
    job.setMessage("合并完成（复制 " + n + " 张），但源文件夹清理未完成：" + trashError);
  } else if (trashed) {
    job.setMessage("智能合并完成（补齐 " + n + " 张），多余文件夹已安全移入回收站");
  } else {
    job.setMessage("智能合并完成，安全补齐 " + n + " 张独有照片");
  }
  job.finish("done");
}

}  // namespace

void installFolderMergeRoutes(httplib::Server& server, ServiceContext& context) {
  recoverMerges(context);
  // After the Trash's batches are settled: an undo cut short is told by its batch.
  FolderMergeUndo::settle(context);

  // Pairs of folders that hold the same photos, by the content digests of the duplicate search.
  server.Get("/api/folders/backup-pairs", [&context](const httplib::Request& req, httplib::Response& res) {
    const long long limit = std::clamp(http::queryInt(req, "limit", kDefaultPairs), 1LL, kMaxPairs);
    const long long minShared = std::max(1LL, http::queryInt(req, "min_shared", 3));
    const bool all = allVolumesOf(http::query(req, "scope", "local"));
    const bool protect = http::queryFlag(req, "protect_external_backups", true);
    const BackupPlaces backups = BackupPlaces::now(context.db.reader(), context.dataDir);
    http::sendJson(res, FolderMerge::backupPairs(context.db, DuplicateFinder::of(context.db), backups, all, protect, limit, minShared));
  });

  // What merging the source folder into the target folder would copy and skip.
  server.Get("/api/folders/merge/plan", [&context](const httplib::Request& req, httplib::Response& res) {
    const std::string target = folderParam(http::query(req, "target_folder"), "target_folder");
    const std::string source = folderParam(http::query(req, "source_folder"), "source_folder");
    const bool all = allVolumesOf(http::query(req, "scope", "local"));
    const bool protect = http::queryFlag(req, "protect_external_backups", true);
    Connection& db = context.db.reader();
    FolderMerge::checkFolders(db, context.dataDir, target, source, all);
    http::sendJson(res, FolderMerge::planJson(db, FolderMerge::plan(db, target, source, protect)));
  });

  // Starts a merge job: the plan is made again when the job starts, every copy verified.
  server.Post("/api/folders/merge/start", [&context](const httplib::Request& req, httplib::Response& res) {
    const http::Body body(req);
    const std::string target = folderParam(body.text("target_folder"), "target_folder");
    const std::string source = folderParam(body.text("source_folder"), "source_folder");
    const bool trashAfter = body.boolean("trash_source_after", false);
    const bool all = allVolumesOf(body.text("scope", "local"));
    const bool protect = body.boolean("protect_external_backups", true);
    FolderMerge::checkFolders(context.db.reader(), context.dataDir, target, source, all);
    const nlohmann::json params = {{"target_folder", target}, {"source_folder", source}, {"trash_source_after", trashAfter}};
    auto job = context.jobs.start(
        kJobKind, [&context, target, source, trashAfter, protect](Job& j) { runMerge(j, context, target, source, trashAfter, protect); },
        params);
    if (!job) return http::sendError(res, 409, "已有文件夹合并正在进行，请等它完成。");
    for (const auto& [key, value] : params.items()) job->setExtra(key, value);
    http::sendJson(res, statusOf(*job));
  });

  server.Get("/api/folders/merge/status", [&context](const httplib::Request& req, httplib::Response& res) {
    const auto job = context.jobs.find(http::query(req, "job_id"));
    if (!job || job->kind() != kJobKind) return http::sendError(res, 404, "找不到这个合并任务（服务可能已重启）。");
    http::sendJson(res, statusOf(*job));
  });
}

}  // namespace orvane
