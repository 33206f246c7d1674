#include "base/PathText.h"
#include "http/HttpServer.h"
#include "http/RequestBody.h"
#include "index/Indexer.h"
#include "index/PathGuard.h"
#include "index/Revision.h"
#include "journal/Operations.h"
#include "merge/FolderMerge.h"
#include "merge/FolderMergeRoutes.h"
#include "trash/TrashBatch.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <set>

namespace orvane {

namespace {

constexpr const char* kJobKind = "folder_merge";
constexpr long long kDefaultPairs = 16;
constexpr long long kMaxPairs = 200;
constexpr std::size_t kCopyThreads = 4;

bool allVolumesOf(const std::string& scope) {
  if (scope != "local" && scope != "all") throw http::Refusal(400, "scope must be local or all");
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
    return "源文件夹在合并期间有变动，未移入废纸篓。";
  }
  for (std::size_t i = 0; i < now.sourceSnapshot.size(); ++i) {
    const auto& [path, stamp] = now.sourceSnapshot[i];
    if (path != planned.sourceSnapshot[i].first || !stamp.sameContentKey(planned.sourceSnapshot[i].second)) {
      return "源文件夹在合并期间有变动，未移入废纸篓。";
    }
  }
  for (const auto& [path, stamp] : covered) {
    const auto there = FileStamp::of(path);
    if (!there || !there->sameContentKey(stamp)) return "目标文件夹中的副本在合并期间有变动，源文件夹未移入废纸篓。";
  }
  return std::nullopt;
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
  // The history's record of the merge: on record from the start, so a merge the service's end
  // cuts short shows as uncertain; each copy with its original and its stamp.
  Operation record{Operations::newId("merge"), "folder_merge", "running", Operations::now(), "", {}};
  context.db.write([&](Connection& db) { Operations::record(db, record); });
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
      const auto outcome = FolderMerge::copyVerified(file, parentOf(joinPath(target, file.relative)), where, error);
      const auto stamp = outcome == FolderMerge::Copy::Failed ? std::nullopt : FileStamp::of(where);
      std::lock_guard lock(progress);
      job.setMessage("正在复制并核验 " + file.relative);
      if (outcome == FolderMerge::Copy::Failed) {
        ++failed;
        if (firstError.empty()) firstError = file.relative + "：" + error;
        record.entries.push_back({joinPath(target, file.relative), "", "", "", "failed", error, "copy", file.path});
      } else {
        if (stamp) covered.emplace_back(where, *stamp);
        if (outcome == FolderMerge::Copy::Copied) {
          ++copied;
          placed.push_back(where);
          OperationEntry entry{where, where, "", "", "copied", "", "copy", file.path};
          if (stamp) entry.size = stamp->size, entry.mtimeNs = stamp->mtimeNs, entry.ctimeNs = stamp->ctimeNs;
          record.entries.push_back(std::move(entry));
        } else {
          ++skipped;
        }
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
      // The one journaled Trash path: the batch is on record before the folder moves, and
      // the move takes the folder's files out of the index.
      const Operation op = trashJournaled(context, {{source, source, "", true}});
      if (!op.entries.empty() && op.entries.front().status == "restorable") {
        trashed = true;
        job.setExtra("trash_batch_id", op.opId);
      } else {
        refusal = op.entries.empty() ? "源文件夹未能移入废纸篓。" : op.entries.front().error;
      }
    }
    if (refusal) job.setExtra("source_trash_error", *refusal);
  }
  job.setExtra("source_trashed", trashed);
  job.setExtra("phase", "done");
  record.status = failed > 0 ? (copied > 0 ? "partial" : "failed") : (job.stopRequested() ? "stopped" : "done");
  record.finishedAt = Operations::now();
  context.db.write([&](Connection& db) {
    db.prepare("DELETE FROM operation_entries WHERE op_id = ?").bind(1, record.opId).run();
    db.prepare("DELETE FROM operations WHERE op_id = ?").bind(1, record.opId).run();
    Operations::record(db, record);
  });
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
    job.setMessage("智能合并完成（补齐 " + n + " 张），多余文件夹已安全移入废纸篓");
  } else {
    job.setMessage("智能合并完成，安全补齐 " + n + " 张独有照片");
  }
  job.finish("done");
}

}  // namespace

void installFolderMergeRoutes(httplib::Server& server, ServiceContext& context) {
  // Pairs of folders that hold the same photos, by the content digests of the duplicate search.
  server.Get("/api/folders/backup-pairs", [&context](const httplib::Request& req, httplib::Response& res) {
    const long long limit = std::clamp(http::queryInt(req, "limit", kDefaultPairs), 1LL, kMaxPairs);
    const long long minShared = std::max(1LL, http::queryInt(req, "min_shared", 3));
    const bool all = allVolumesOf(http::query(req, "scope", "local"));
    const bool protect = http::queryFlag(req, "protect_external_backups", true);
    http::sendJson(res, FolderMerge::backupPairs(context.db, DuplicateFinder::of(context.db), all, protect, limit, minShared));
  });

  // What merging the source folder into the target folder would copy and skip.
  server.Get("/api/folders/merge/plan", [&context](const httplib::Request& req, httplib::Response& res) {
    const std::string target = folderParam(http::query(req, "target_folder"), "target_folder");
    const std::string source = folderParam(http::query(req, "source_folder"), "source_folder");
    const bool all = allVolumesOf(http::query(req, "scope", "local"));
    const bool protect = http::queryFlag(req, "protect_external_backups", true);
    Connection& db = context.db.reader();
    FolderMerge::checkFolders(db, target, source, all);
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
    FolderMerge::checkFolders(context.db.reader(), target, source, all);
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
