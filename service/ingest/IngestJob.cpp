#include "ingest/IngestJob.h"

#include "base/PathText.h"
#include "base/SafeFiles.h"
#include "content/ContentHashes.h"
#include "index/Indexer.h"
#include "merge/FolderMerge.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <thread>
#include <filesystem>
#include <ctime>

namespace orvane {

namespace {

constexpr const char* kLastRequestFile = "ingest_last_request.json";
constexpr unsigned kCopiers = 4;

std::string utcNow() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return text;
}

bool isFolder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Whether the card is gone: its folder cannot be listed, or only the empty mount point is left.
bool cardRemoved(const std::string& source) {
  std::error_code error;
  return std::filesystem::is_empty(source, error) || error;
}

struct Counters {
  std::int64_t total = 0, processed = 0;
  std::int64_t primaryCopied = 0, primarySkipped = 0, primaryFailed = 0;
  std::int64_t backupCopied = 0, backupSkipped = 0, backupFailed = 0, backupOffline = 0;
  bool backupConfigured = false;

  nlohmann::json toJson() const {
    const std::int64_t left = total - processed;
    return {{"total", total},
            {"primary_copied", primaryCopied},
            {"primary_skipped", primarySkipped},
            {"primary_failed", primaryFailed},
            {"primary_pending", left},
            {"backup_configured", backupConfigured},
            {"backup_copied", backupCopied},
            {"backup_skipped", backupSkipped},
            {"backup_failed", backupFailed},
            {"backup_offline", backupOffline},
            {"backup_pending", backupConfigured ? left : 0},
            {"backup_fully_completed", backupConfigured && backupCopied + backupSkipped == total},
            {"processed", processed}};
  }
};

// Copies one file into its date folder: "copied", "skipped" (the same bytes are there under its
// name, as the copier itself finds, not as the plan saw them) or "failed" with the reason.
std::string copyTo(const IngestItem& item, const std::string& folder, std::string& placed, std::string& error) {
  const auto stamp = FileStamp::of(item.source);
  if (!stamp) {
    error = "无法读取源文件（储存卡可能已拔出），未复制。";
    return "failed";
  }
  const FolderMerge::Copy copy =
      FolderMerge::copyVerified({item.source, item.name, *stamp, {}, std::nullopt}, folder, placed, error);
  if (copy == FolderMerge::Copy::Copied) return "copied";
  return copy == FolderMerge::Copy::AlreadyThere ? "skipped" : "failed";
}

void run(ServiceContext& context, const IngestRequest& request, Job& job) {
  job.setExtra("ingest_status", "running");
  job.setMessage("正在预检储存卡…");
  const SourceWalk walked = IngestPlanner::walk(request.source);
  const std::vector<IngestItem>& items = walked.items;
  DestinationPlan primary = IngestPlanner::plan(items, request.primary, request.folderTemplate);
  const bool offline = IngestPlanner::backupOffline(request);
  const bool backupActive = !request.backup.empty() && !offline;
  DestinationPlan backup =
      backupActive ? IngestPlanner::plan(items, request.backup, request.folderTemplate) : DestinationPlan{};
  if (backupActive) IngestPlanner::shareDisk(primary, backup);
  std::int64_t fallbacks = 0;
  for (const auto& item : items) fallbacks += item.dateFallback ? 1 : 0;
  job.setExtra("date_fallback_count", fallbacks);
  job.setExtra("conflict_rename_count", primary.conflictRenameCount);

  auto end = [&](const std::string& word, const std::string& message) {
    job.setExtra("ingest_status", word);
    job.setMessage(message);
  };
  if (offline && !request.allowOfflineBackupDegrade) return end("failed", "备份盘未连接，未开始复制。");
  if (!primary.spaceOk()) return end("failed", "主目标空间不足，未开始复制。");
  if (backupActive && !backup.spaceOk()) return end("failed", "备份目标空间不足，未开始复制。");

  // What a cut copy left behind goes before anything is written.
  for (const std::string* target : {&request.primary, &request.backup}) {
    if (!target->empty() && isFolder(*target)) FolderMerge::removeLeftovers(*target);
  }

  Counters c;
  // What the card would not show counts too: never "all files verified" over part of a card.
  const auto unread = static_cast<std::int64_t>(walked.unread.size());
  c.total = static_cast<std::int64_t>(items.size()) + unread;
  c.backupConfigured = !request.backup.empty();
  job.setTotal(c.total);
  nlohmann::json failures = nlohmann::json::array();
  for (const std::string& path : walked.unread) {
    const std::string reason = "储存卡上的这个文件或文件夹无法读取，未复制。";
    failures.push_back({{"file_name", path.size() > request.source.size() ? path.substr(request.source.size() + 1) : path},
                        {"primary_status", "failed"},
                        {"primary_error", reason},
                        {"backup_status", backupActive ? "failed" : (offline ? "offline" : "none")},
                        {"backup_error", backupActive ? reason : ""}});
  }
  c.primaryFailed = unread;
  c.processed = unread;
  if (backupActive) c.backupFailed = unread;
  if (!backupActive && offline) c.backupOffline = unread;
  job.addProcessed(unread);
  if (unread > 0) job.setExtra("failures", failures);
  std::vector<std::string> committed;
  std::mutex mutex;  // guards the counters, failures and committed paths
  // A few files at once: each copy waits on its own sync and read-back, which keeps one
  // thread mostly idle.
  std::atomic<std::size_t> next{0};
  // A card pulled out mid-copy: the files already taken fail by name, the rest are not tried.
  std::atomic<bool> cardGone{false};
  auto worker = [&] {
    for (std::size_t i; !job.stopRequested() && !cardGone && (i = next.fetch_add(1)) < items.size();) {
      const IngestItem& item = items[i];
      std::string placed, primaryError;
      const std::string primaryStatus = copyTo(item, primary.folders[i], placed, primaryError);
      std::string backupStatus = "none", backupError;
      if (backupActive) {
        std::string placedBackup;
        backupStatus = copyTo(item, backup.folders[i], placedBackup, backupError);
        // A backup volume that went away meanwhile is degraded when the user allowed it.
        if (backupStatus == "failed" && request.allowOfflineBackupDegrade && IngestPlanner::backupOffline(request)) {
          backupStatus = "offline";
        }
      } else if (offline) {
        backupStatus = "offline";
      }
      if ((primaryStatus == "failed" || backupStatus == "failed") && cardRemoved(request.source)) cardGone = true;
      std::lock_guard lock(mutex);
      if (primaryStatus == "copied") {
        ++c.primaryCopied;
        committed.push_back(placed);
      } else if (primaryStatus == "skipped") {
        ++c.primarySkipped;
      } else {
        ++c.primaryFailed;
      }
      if (backupStatus == "copied") ++c.backupCopied;
      if (backupStatus == "skipped") ++c.backupSkipped;
      if (backupStatus == "failed") ++c.backupFailed;
      if (backupStatus == "offline") ++c.backupOffline;
      if (primaryStatus == "failed" || backupStatus == "failed") {
        failures.push_back({{"file_name", item.name},
                            {"primary_status", primaryStatus},
                            {"primary_error", primaryError},
                            {"backup_status", backupStatus},
                            {"backup_error", backupError}});
        job.setExtra("failures", failures);
      }
      ++c.processed;
      job.addProcessed();
      job.setExtra("summary", c.toJson());
      job.setExtra("updated_at", utcNow());
      job.setMessage("正在复制 " + std::to_string(c.processed) + " / " + std::to_string(c.total));
    }
  };
  std::vector<std::thread> threads;
  for (unsigned n = 0; n < kCopiers; ++n) threads.emplace_back(worker);
  for (auto& t : threads) t.join();
  std::sort(committed.begin(), committed.end());
  job.setExtra("summary", c.toJson());

  // The new files join the index under the primary destination.
  nlohmann::json post{{"indexed_count", 0},
                      {"committed_paths", committed},
                      {"burst_groups_count", 0},
                      {"burst_paths", nlohmann::json::array()},
                      {"missing_gps_count", 0},
                      {"missing_gps_paths", nlohmann::json::array()}};
  if (!committed.empty()) {
    Indexer indexer(context.db, context.dataDir);
    indexer.registerRoot(request.primary, "custom", lastPathComponent(request.primary));
    const IndexSummary indexed = indexer.indexPaths(committed);
    post["indexed_count"] = indexed.added + indexed.updated;
    std::vector<std::string> noGps;
    auto st = context.db.reader().prepare("SELECT latitude FROM files WHERE path = ?");
    for (const std::string& path : committed) {
      st.reset();
      st.bind(1, path);
      if (st.step() && st.isNull(0)) noGps.push_back(path);
    }
    post["missing_gps_count"] = static_cast<std::int64_t>(noGps.size());
    post["missing_gps_paths"] = noGps;
  }
  job.setExtra("post_ingest", post);

  if (cardGone) {
    return end("failed", "储存卡已移除，入库已停止：" + std::to_string(failures.size()) +
                             " 个文件未能读取，已校验的文件保留，插回后可继续入库。");
  }
  if (job.stopRequested()) return end("stopped", "已安全停止，已校验的文件保留，可继续入库。");
  if (c.primaryFailed == c.total && c.total > 0) return end("failed", "入库失败：没有文件写入主目标。");
  if (c.primaryFailed > 0 || c.backupFailed > 0 || c.backupOffline > 0) {
    return end("partial_warning", "入库完成，但有文件未写入全部目标。");
  }
  end("completed", "入库完成，所有文件已校验。");
}

}  // namespace

std::shared_ptr<Job> IngestJob::start(ServiceContext& context, const IngestRequest& request) {
  auto work = [&context, request](Job& job) { run(context, request, job); };
  return context.jobs.start(kKind, work, request.toJson(), [&] {
    std::error_code made;
    std::filesystem::create_directories(context.dataDir, made);
    std::string error;
    if (!replaceFile(joinPath(context.dataDir, kLastRequestFile), request.toJson().dump() + "\n", 0600, error)) {
      throw std::runtime_error(error);
    }
  });
}

std::optional<IngestRequest> IngestJob::lastRequest(const std::string& dataDir) {
  std::string text, error;
  if (!readWholeFile(joinPath(dataDir, kLastRequestFile), text, error, 1 << 20)) return std::nullopt;
  const nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
  if (!j.is_object()) return std::nullopt;
  return IngestRequest::fromJson(j);
}

nlohmann::json IngestJob::status(const std::shared_ptr<Job>& job) {
  if (!job) return {{"idle", true}, {"job_id", ""}, {"status", "idle"}};
  const nlohmann::json j = job->toJson();
  const bool running = j.value("status", "") == "running";
  std::string word = running ? "running" : j.value("ingest_status", "completed");
  if (j.value("status", "") == "error") word = "failed";
  if (!running && word == "running") word = j.value("status", "") == "stopped" ? "stopped" : "completed";
  const nlohmann::json& params = job->params();
  nlohmann::json status{{"idle", !running},
                        {"job_id", job->id()},
                        {"status", word},
                        {"source_path", params.value("source_path", "")},
                        {"primary_target", params.value("primary_target", "")},
                        {"backup_target", params.value("backup_target", "")},
                        {"updated_at", j.value("updated_at", std::string())}};
  for (const char* key : {"summary", "date_fallback_count", "conflict_rename_count", "post_ingest", "failures"}) {
    if (j.contains(key)) status[key] = j[key];
  }
  return status;
}

}  // namespace orvane
