#include "history/TaskRoutes.h"
#include "http/HttpServer.h"
#include "index/Revision.h"
#include "journal/Operations.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <ctime>
#include <optional>

namespace orvane {

namespace {

// The jobs the task center lists, by the registry's kind: the word the center knows them by,
// their title, whether it may stop them, and what stopping or undoing cannot do. Jobs of any
// other kind stay off the list, so a stop there never reaches the wrong job. A new job (the
// capture-time edit, kind "time_edit") appears by its row here.
struct TaskKind {
  const char* jobKind;
  const char* kind;
  const char* title;
  bool canStop;
  const char* limitation;
};
constexpr std::array kTaskKinds{
    TaskKind{"scan", "scan", "索引扫描", true, "停止后已索引的照片保留；重试会从头核对同一范围，已索引的文件很快跳过。"},
    TaskKind{"drive_verify", "drive_verify", "外接盘内容核对", true, "核对只读取文件，不改动外接盘。"},
    TaskKind{"time_edit", "time_edit", "批量修改拍摄时间", true,
             "停止在文件之间生效，已改好的文件保留；可在操作记录中安全撤销。"},
    TaskKind{"gps_edit", "gps_edit", "写入 GPS 位置", false, "已写入的位置可在操作记录中查看。"},
    TaskKind{"folder_merge", "folder_merge", "文件夹合并", false,
             "合并只复制并核验，不改动源文件；已复制的副本可在操作记录中撤销。"},
};

const TaskKind* taskKind(const std::string& jobKind) {
  for (const auto& k : kTaskKinds) {
    if (jobKind == k.jobKind) return &k;
  }
  return nullptr;
}

// One fixed-width UTC form, so the client's plain text order is time order.
std::string utcStamp(double seconds) {
  const auto whole = static_cast<std::time_t>(std::floor(seconds));
  const int millis = static_cast<int>((seconds - static_cast<double>(whole)) * 1000.0);
  std::tm tm{};
  gmtime_r(&whole, &tm);
  char text[96];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec, std::min(std::max(millis, 0), 999));
  return text;
}

std::string statusWord(const std::string& jobStatus) {
  if (jobStatus == "running") return "running";
  if (jobStatus == "error") return "failed";
  if (jobStatus == "stopped") return "cancelled";
  return "completed";
}

// What the history record of an ended job says since: an edit undone there is no longer
// "completed" and undoable, whatever the job said when it ended.
struct Afterwards {
  std::string status;
  std::string detail;
  std::string limitation;
};

std::optional<Afterwards> afterwards(Connection& db, const std::string& opId) {
  if (opId.empty()) return std::nullopt;
  auto st = db.prepare("SELECT status FROM operations WHERE op_id = ?");
  st.bind(1, opId);
  if (!st.step()) return std::nullopt;
  const std::string status = st.text(0);
  if (status == "undone") return Afterwards{"undone", "已在操作记录中撤销", "这次修改已撤销，文件已恢复原样。"};
  if (status == "partial_undone" || status == "undo_conflict") {
    return Afterwards{"", "已部分撤销，未能撤销的文件见操作记录", "未能撤销的文件保留修改后的样子，原因见操作记录。"};
  }
  return std::nullopt;
}

nlohmann::json taskOf(const Job& job, const TaskKind& kind, Connection& db) {
  const nlohmann::json j = job.toJson();
  std::string status = statusWord(j.value("status", ""));
  std::string detail = j.value("message", "");
  std::string limitation = kind.limitation;
  if (status == "failed" && !j.value("error", "").empty()) detail = j.value("error", "");
  if (status != "running") {
    if (const auto later = afterwards(db, j.value("op_id", ""))) {
      if (!later->status.empty()) status = later->status;
      detail = later->detail;
      limitation = later->limitation;
    }
  }
  const double started = j.value("started_at", 0.0);
  const double finished = j["finished_at"].is_number() ? j["finished_at"].get<double>() : started;
  // A capture-time job is stopped by its own id; other jobs name their history record.
  std::string opId = j.value("op_id", "");
  if (std::string(kind.kind) == "time_edit") opId = job.id();
  return {{"task_id", job.id()},
          {"kind", kind.kind},
          {"title", kind.title},
          {"status", status},
          {"detail", detail},
          {"progress", j.value("processed", std::int64_t{0})},
          {"total", j.value("total", std::int64_t{0})},
          {"can_cancel", status == "running" && kind.canStop},
          {"can_retry", std::string(kind.kind) == "scan" && (status == "failed" || status == "cancelled")},
          {"honest_limitation", limitation},
          {"updated_at", utcStamp(status == "running" ? started : finished)},
          {"op_id", opId}};
}

}  // namespace

void installTaskRoutes(httplib::Server& server, ServiceContext& context) {
  // The running jobs and the last ended one of each kind.
  server.Get("/api/tasks/overview", [&context](const httplib::Request&, httplib::Response& res) {
    nlohmann::json tasks = nlohmann::json::array();
    for (const auto& job : context.jobs.all()) {
      if (const TaskKind* kind = taskKind(job->kind())) tasks.push_back(taskOf(*job, *kind, context.db.reader()));
    }
    http::sendJson(res, {{"tasks", std::move(tasks)}, {"db_revision", Revision::read(context.db.reader()).dbRevision}});
  });

  // Stops the running scan between files; it then ends as "stopped" ("cancelled" above).
  server.Post("/api/scan/stop", [&context](const httplib::Request&, httplib::Response& res) {
    const auto job = context.jobs.running("scan");
    if (!job) return http::sendError(res, 409, "没有正在运行的扫描。");
    job->requestStop();
    http::sendJson(res, {{"job_id", job->id()}, {"stopping", true}});
  });

  // Stops a capture-time job by its id, between files.
  server.Post(R"(/api/photos/time/stop/([A-Za-z0-9_-]{1,120}))", [&context](const httplib::Request& req,
                                                                          httplib::Response& res) {
    const auto job = context.jobs.find(req.matches[1]);
    if (!job || job->kind() != "time_edit") return http::sendError(res, 404, "找不到这个改时间任务。");
    if (!job->isRunning()) return http::sendError(res, 409, "这个改时间任务已经结束。");
    job->requestStop();
    http::sendJson(res, {{"job_id", job->id()}, {"stopping", true}});
  });
}

}  // namespace orvane
