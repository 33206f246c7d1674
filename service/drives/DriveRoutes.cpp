#include "drives/DriveRoutes.h"

#include "base/PathText.h"
#include "base/Volumes.h"
#include "drives/DriveOverview.h"
#include "base/DriveRoles.h"
#include "drives/DriveVerifier.h"
#include "drives/VolumeActivity.h"
#include "drives/VolumeEjector.h"
#include "http/HttpServer.h"
#include "http/RequestBody.h"
#include "index/PathGuard.h"
#include "index/ScanJob.h"

#include <cstdlib>
#include <mutex>

namespace orvane {

namespace {

using namespace std::chrono_literals;

// How long an eject waits for the service's own reads of the volume to end.
constexpr auto kEjectPatience = 15s;

// The mounted volume a request names by "mount_path": only a mount point the overview lists,
// compared as resolved, so neither a link nor ".." leads anywhere else.
Volume listedVolume(const http::Body& body) {
  const std::string asked = body.text("mount_path");
  if (asked.empty() || asked.front() != '/') throw http::Refusal(400, "mount_path 必须是绝对路径。");
  if (PathGuard::textFault(asked)) throw http::Refusal(400, "mount_path 不能含有“..”或空字符。");
  const std::string path = withoutTrailingSlashes(asked);
  if (path == "/") throw http::Refusal(400, "不能对根目录操作。");
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/' && withoutTrailingSlashes(home) == path) throw http::Refusal(400, "不能对个人文件夹操作。");
  std::optional<Volume> volume = Volumes::at(path);
  if (!volume || PathGuard::resolve(path) != path) {
    throw http::Refusal(400, "「" + path + "」不是已连接的外接硬盘。");
  }
  return std::move(*volume);
}

std::string scanState(const std::string& jobStatus) {
  if (jobStatus == "running") return "running";
  if (jobStatus == "stopped") return "stopped";
  if (jobStatus == "error") return "error";
  return "done";
}

// Whether a running job works in the volume (or in a folder that holds it): the folders its
// parameters name under `keys`, one folder or a list each.
bool jobTouches(const std::shared_ptr<Job>& job, const std::string& mountPath, std::initializer_list<const char*> keys) {
  if (!job) return false;
  for (const char* key : keys) {
    const nlohmann::json value = job->params().value(key, nlohmann::json());
    const nlohmann::json folders = value.is_array() ? value : nlohmann::json::array({value});
    for (const auto& folder : folders) {
      if (!folder.is_string() || folder.get<std::string>().empty()) continue;
      const std::string f = folder.get<std::string>();
      if (isUnder(f, mountPath) || isUnder(mountPath, f)) return true;
    }
  }
  return false;
}

}  // namespace

void installDriveRoutes(httplib::Server& server, ServiceContext& context, std::shared_ptr<VolumeEjector> ejector) {
  if (!ejector) ejector = VolumeEjector::system();

  server.Get("/api/drives/overview", [&context](const httplib::Request&, httplib::Response& res) {
    DriveOverviewInput input;
    input.connected = Volumes::list();
    input.roles = DriveRoles(context.dataDir).load(&input.roleError);
    input.now = unixNow();
    http::sendJson(res, buildDriveOverview(context.db.reader(), input));
  });

  // Saves a role by the volume's UUID; the volume must be mounted, so the UUID is its own.
  server.Post("/api/drives/role", [&context](const httplib::Request& req, httplib::Response& res) {
    const http::Body body(req);
    const std::string uuid = body.text("volume_uuid");
    const std::string role = body.text("role");
    if (!DriveRoles::isRole(role)) throw http::Refusal(400, "未知的硬盘用途。");
    const Volume volume = listedVolume(body);
    if (volume.uuid.empty() || volume.uuid != uuid) {
      throw http::Refusal(400, "「" + volume.name + "」没有可识别的卷 UUID，无法保存用途。");
    }
    std::string error;
    if (!DriveRoles(context.dataDir).save(uuid, {role, volume.name, volume.mountPath}, error)) {
      return http::sendError(res, 500, "保存硬盘用途失败：" + error);
    }
    http::sendJson(res, {{"role", role}});
  });

  server.Post("/api/drives/verify", [&context](const httplib::Request&, httplib::Response& res) {
    http::sendJson(res, DriveVerifier::status(DriveVerifier::start(context)));
  });
  server.Get("/api/drives/verify/status", [&context](const httplib::Request&, httplib::Response& res) {
    http::sendJson(res, DriveVerifier::status(context.jobs.latest("drive_verify")));
  });
  server.Post("/api/drives/verify/stop", [&context](const httplib::Request&, httplib::Response& res) {
    const auto job = context.jobs.running("drive_verify");
    if (job) job->requestStop();
    http::sendJson(res, {{"stopping", static_cast<bool>(job)}});
  });

  // A read-only index scan of one mounted volume, through the one scan job.
  server.Post("/api/drives/scan", [&context](const httplib::Request& req, httplib::Response& res) {
    const http::Body body(req);
    const Volume volume = listedVolume(body);
    const auto job = startScanJob(context, {{volume.mountPath, volume.name}}, "custom",
                                  {{"scan_mode", "custom"}, {"folder_path", volume.mountPath}});
    if (!job) {
      return http::sendJson(res, {{"success", false},
                                  {"job", {{"state", "running"}, {"phase", "busy"}, {"message", "已有扫描任务在运行，请稍后再试。"}}}});
    }
    http::sendJson(res, {{"success", true},
                         {"job", {{"state", "running"}, {"phase", "scanning"}, {"message", "正在扫描「" + volume.name + "」…"}}}});
  });

  server.Get("/api/scan/status", [&context](const httplib::Request&, httplib::Response& res) {
    const auto job = context.jobs.latest("scan");
    if (!job) return http::sendJson(res, {{"state", "idle"}, {"phase", "idle"}, {"message", "没有扫描任务。"}});
    const nlohmann::json j = job->toJson();
    const std::string state = scanState(j.value("status", ""));
    std::string message = j.value("message", "");
    if (state == "error") message = "扫描出错：" + j.value("error", std::string());
    const nlohmann::json summary = j.value("summary", nlohmann::json::object());
    http::sendJson(res, {{"state", state},
                         {"phase", state == "running" ? "indexing" : state},
                         {"message", message},
                         {"percent", j.value("percent", 0)},
                         {"discovered", j.value("total", std::int64_t{0})},
                         {"total", j.value("total", std::int64_t{0})},
                         {"processed", j.value("processed", std::int64_t{0})},
                         {"new_indexed", summary.value("added", std::int64_t{0})}});
  });

  // Unmounts and powers off a listed volume once the service's own reads of it have ended;
  // a scan of it must be stopped first.
  server.Post("/api/drives/eject", [&context, ejector](const httplib::Request& req, httplib::Response& res) {
    const http::Body body(req);
    const Volume volume = listedVolume(body);
    if (!volume.ejectable) throw http::Refusal(400, "「" + volume.name + "」不能从这里推出。");
    // One eject at a time: a second one's reopening of the gate would let readers in while the
    // first still drains them.
    static std::mutex ejecting;
    const std::lock_guard oneAtATime(ejecting);
    if (jobTouches(context.jobs.running("scan"), volume.mountPath, {"roots"})) {
      throw http::Refusal(409, "正在扫描「" + volume.name + "」，请先停止扫描再推出。");
    }
    // Copies read from it or write to it between files too, when nothing of it is open.
    if (jobTouches(context.jobs.running("card_ingest"), volume.mountPath,
                   {"source_path", "primary_target", "backup_target"}) ||
        jobTouches(context.jobs.running("folder_merge"), volume.mountPath, {"target_folder", "source_folder"})) {
      throw http::Refusal(409, "正在向「" + volume.name + "」复制照片或从中读取，请等入库或合并完成（或先停止）再推出。");
    }
    auto& activity = VolumeActivity::shared();
    if (!activity.closeAndDrain(volume.mountPath, kEjectPatience)) {
      throw http::Refusal(409, "「" + volume.name + "」仍在被照片引擎读取，请稍后再试。");
    }
    const VolumeEjector::Result result = ejector->eject(volume);
    activity.reopen(volume.mountPath);
    http::sendJson(res, {{"success", result.success}, {"message", result.message}});
  });
}

}  // namespace orvane
