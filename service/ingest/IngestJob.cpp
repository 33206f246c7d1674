#include "ingest/IngestJob.h"

#include "base/JsonText.h"
#include "base/PathText.h"
#include "base/SafeFiles.h"
#include "bursts/BurstDetector.h"
#include "content/BackupPlaces.h"
#include "content/ContentHashes.h"
#include "index/Indexer.h"
#include "merge/FolderMerge.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <thread>

namespace orvane {

namespace {

constexpr const char* kLastRequestFile = "ingest_last_request.json";
constexpr const char* kLastRunFile = "ingest_last_run.json";
constexpr unsigned kCopiers = 4;
// How often a running ingest writes its counters down, for the word after a killed service.
constexpr auto kRunFileInterval = std::chrono::seconds(1);

std::string utcNow() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return text;
}

// A byte count as the sheet writes sizes: decimal megabytes, gigabytes from a thousand of them.
std::string sizeText(std::int64_t bytes) {
  char text[32];
  const double mb = static_cast<double>(std::max<std::int64_t>(bytes, 0)) / 1e6;
  if (mb >= 1000) {
    std::snprintf(text, sizeof text, "%.2f GB", mb / 1000);
  } else {
    std::snprintf(text, sizeof text, "%.1f MB", mb);
  }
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

// The last run's state on disk ("ingest_last_run.json"): its job, request, counters and word,
// written when it starts, about once a second while it copies, and when it ends. A service
// killed mid-copy finds "running" there when it is back: the run was cut short.
class RunFile {
 public:
  RunFile(const std::string& dataDir, const Job& job, const IngestRequest& request)
      : path_(joinPath(dataDir, kLastRunFile)), jobId_(job.id()), request_(request.toJson()) {}

  void save(const std::string& word, const std::string& message, const nlohmann::json& summary, bool now) {
    std::lock_guard lock(mutex_);
    const auto at = std::chrono::steady_clock::now();
    if (!now && at - savedAt_ < kRunFileInterval) return;
    savedAt_ = at;
    std::string error;
    // Best effort: a run that cannot write its state still copies.
    replaceFile(path_,
                jsonText(nlohmann::json{{"job_id", jobId_},
                               {"request", request_},
                               {"status", word},
                               {"message", message},
                               {"summary", summary},
                               {"updated_at", utcNow()}}) +
                    "\n",
                0600, error);
  }

  static std::optional<nlohmann::json> load(const std::string& dataDir) {
    std::string text, error;
    if (!readWholeFile(joinPath(dataDir, kLastRunFile), text, error, 1 << 20)) return std::nullopt;
    nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
    if (!j.is_object() || !j.value("request", nlohmann::json()).is_object()) return std::nullopt;
    return j;
  }

 private:
  const std::string path_;
  const std::string jobId_;
  const nlohmann::json request_;
  std::mutex mutex_;
  std::chrono::steady_clock::time_point savedAt_{};
};

// Why nothing was copied, when a destination cannot take the card: the reason, with sizes.
std::optional<std::string> refusal(const IngestRequest& request, bool offline, bool backupActive,
                                   const DestinationPlan& primary, const DestinationPlan& backup) {
  auto room = [](const DestinationPlan& plan) {
    std::string text = "需写入 " + sizeText(plan.needBytes);
    if (plan.sharedNeedBytes > 0) text += "（与另一目标在同一块磁盘，合计 " + sizeText(plan.needBytes + plan.sharedNeedBytes) + "）";
    return text + "，可用 " + sizeText(plan.freeBytes);
  };
  if (offline && !request.allowOfflineBackupDegrade) {
    return "备份盘未连接（" + request.backup + "），未开始复制。接入备份盘后继续，或允许备份盘离线时先写主目录。";
  }
  if (!primary.spaceOk()) return "主目标空间不足：" + room(primary) + "，未开始复制。";
  if (backupActive && !backup.spaceOk()) return "备份目标空间不足：" + room(backup) + "，未开始复制。";
  return std::nullopt;
}

// The ingested files join the index under the primary destination; then what they hold for
// the other workspaces: bursts among them, and those without a position.
nlohmann::json afterIngest(ServiceContext& context, const IngestRequest& request, const std::vector<std::string>& ingested) {
  nlohmann::json post{{"indexed_count", 0},
                      {"committed_paths", ingested},
                      {"burst_groups_count", 0},
                      {"burst_paths", nlohmann::json::array()},
                      {"missing_gps_count", 0},
                      {"missing_gps_paths", nlohmann::json::array()}};
  if (ingested.empty()) return post;
  Indexer indexer(context.db, context.dataDir);
  indexer.registerRoot(request.primary, "custom", lastPathComponent(request.primary));
  indexer.indexPaths(ingested);
  std::int64_t indexed = 0;
  std::vector<std::string> noGps;
  {
    Connection& db = context.db.reader();
    ReadTransaction snapshot(db);
    auto st = db.prepare("SELECT latitude FROM files WHERE path = ?");
    for (const std::string& path : ingested) {
      st.reset();
      st.bind(1, path);
      if (!st.step()) continue;
      ++indexed;
      if (st.isNull(0)) noGps.push_back(path);
    }
  }
  post["indexed_count"] = indexed;
  post["missing_gps_count"] = static_cast<std::int64_t>(noGps.size());
  post["missing_gps_paths"] = noGps;

  // The same detector as the bursts workspace, over the ingested photos alone.
  const nlohmann::json groups = BurstDetector::detect(context.db, BurstDetector::indexedFrames(context.db.reader(), &ingested));
  nlohmann::json frames = nlohmann::json::array();
  for (const auto& group : groups) {
    for (const auto& frame : group) frames.push_back(frame.value("file_path", ""));
  }
  post["burst_groups_count"] = static_cast<std::int64_t>(groups.size());
  post["burst_paths"] = std::move(frames);
  return post;
}

void run(ServiceContext& context, const IngestRequest& request, Job& job, RunFile& file) {
  job.setExtra("ingest_status", "running");
  job.setMessage("正在预检储存卡…");
  file.save("running", "正在预检储存卡…", nlohmann::json::object(), true);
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

  Counters c;
  // What the card would not show counts too: never "all files verified" over part of a card.
  const auto unread = static_cast<std::int64_t>(walked.unread.size());
  c.total = static_cast<std::int64_t>(items.size()) + unread;
  c.backupConfigured = !request.backup.empty();
  job.setTotal(c.total);
  job.setExtra("summary", c.toJson());

  auto end = [&](const std::string& word, const std::string& message) {
    job.setExtra("ingest_status", word);
    job.setMessage(message);
    file.save(word, message, c.toJson(), true);
  };
  if (const auto why = refusal(request, offline, backupActive, primary, backup)) return end("failed", *why);

  // What a cut copy left behind goes before anything is written.
  for (const std::string* target : {&request.primary, &request.backup}) {
    if (!target->empty() && isFolder(*target)) FolderMerge::removeLeftovers(*target);
  }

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
  // Every verified copy at the primary destination: those written now and those a copy
  // before this one (a stopped or killed run, an earlier ingest) left there.
  std::vector<std::string> ingested;
  std::mutex mutex;  // guards the counters, failures and ingested paths
  // A few files at once: each copy waits on its own sync and read-back, which keeps one
  // thread mostly idle.
  std::atomic<std::size_t> next{0};
  // A card pulled out mid-copy: the files already taken fail by name, the rest are not tried.
  std::atomic<bool> cardGone{false};
  auto worker = [&] {
    for (std::size_t i; !job.stopRequested() && !cardGone && (i = next.fetch_add(1)) < items.size();) {
      const IngestItem& item = items[i];
      std::string placed, primaryError;
      // A file the plan found already there, read side by side with the card's, is not
      // written again.
      const bool primaryThere = !primary.targets[i] && !primary.present[i].empty();
      if (primaryThere) placed = primary.present[i];
      const std::string primaryStatus =
          primaryThere ? "skipped" : copyTo(item, primary.folders[i], placed, primaryError);
      std::string backupStatus = "none", backupError;
      if (backupActive) {
        std::string placedBackup;
        const bool backupThere = !backup.targets[i] && !backup.present[i].empty();
        backupStatus = backupThere ? "skipped" : copyTo(item, backup.folders[i], placedBackup, backupError);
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
        ingested.push_back(placed);
      } else if (primaryStatus == "skipped") {
        ++c.primarySkipped;
        if (!placed.empty()) ingested.push_back(placed);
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
      const std::string progress = "正在复制 " + std::to_string(c.processed) + " / " + std::to_string(c.total);
      job.setMessage(progress);
      file.save("running", progress, c.toJson(), false);
    }
  };
  std::vector<std::thread> threads;
  for (unsigned n = 0; n < kCopiers; ++n) threads.emplace_back(worker);
  for (auto& t : threads) t.join();
  std::sort(ingested.begin(), ingested.end());
  ingested.erase(std::unique(ingested.begin(), ingested.end()), ingested.end());
  job.setExtra("summary", c.toJson());
  job.setExtra("post_ingest", afterIngest(context, request, ingested));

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
  auto work = [&context, request](Job& job) {
    RunFile file(context.dataDir, job, request);
    try {
      run(context, request, job, file);
    } catch (const std::exception& e) {
      file.save("failed", std::string("入库中断：") + e.what(), job.toJson().value("summary", nlohmann::json::object()), true);
      throw;
    }
  };
  return context.jobs.start(kKind, work, request.toJson(), [&] {
    std::error_code made;
    std::filesystem::create_directories(context.dataDir, made);
    std::string error;
    if (!replaceFile(joinPath(context.dataDir, kLastRequestFile), jsonText(request.toJson()) + "\n", 0600, error)) {
      throw std::runtime_error(error);
    }
    // The backup destination holds copies on purpose: a cleanup of duplicates leaves them.
    BackupPlaces::remember(context.db, request.backup, "ingest_backup");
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
  std::string message = j.value("message", "");
  if (j.value("status", "") == "error") {
    word = "failed";
    message = "入库中断：" + j.value("error", std::string("未知错误"));
  }
  if (!running && word == "running") word = j.value("status", "") == "stopped" ? "stopped" : "completed";
  const nlohmann::json& params = job->params();
  // Idle means there is no ingest to tell of; a job that ended is told until the next one
  // starts, with its counters, hand-offs and reason.
  nlohmann::json status{{"idle", false},
                        {"job_id", job->id()},
                        {"status", word},
                        {"message", message},
                        {"source_path", params.value("source_path", "")},
                        {"primary_target", params.value("primary_target", "")},
                        {"backup_target", params.value("backup_target", "")},
                        {"updated_at", j.value("updated_at", std::string())}};
  for (const char* key : {"summary", "date_fallback_count", "conflict_rename_count", "post_ingest", "failures"}) {
    if (j.contains(key)) status[key] = j[key];
  }
  return status;
}

nlohmann::json IngestJob::current(ServiceContext& context) {
  if (const auto job = context.jobs.latest(kKind)) return status(job);
  // None since the service started: a run the last service left "running" was cut short by
  // its end, and is told as one stopped there, to be resumed.
  const auto last = RunFile::load(context.dataDir);
  if (!last || last->value("status", "") != "running") return status(nullptr);
  const nlohmann::json request = (*last)["request"];
  return {{"idle", false},
          {"job_id", last->value("job_id", "")},
          {"status", "stopped"},
          {"message", "上次入库没有完成：照片引擎在复制途中退出。已校验的文件都已保留，可断点继续。"},
          {"source_path", request.value("source_path", "")},
          {"primary_target", request.value("primary_target", "")},
          {"backup_target", request.value("backup_target", "")},
          {"summary", last->value("summary", nlohmann::json::object())},
          {"updated_at", last->value("updated_at", "")}};
}

}  // namespace orvane
