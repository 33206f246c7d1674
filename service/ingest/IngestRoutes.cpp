#include "ingest/IngestRoutes.h"

#include "http/HttpServer.h"
#include "http/RequestBody.h"
#include "ingest/CameraCards.h"
#include "ingest/IngestJob.h"
#include "ingest/IngestPlan.h"
#include "index/PathGuard.h"

namespace orvane {

namespace {

// A card is read and copies are written only in the user's places (home, a mounted user
// volume, a root of the index), never in the Trash or the program's own folders. A backup
// on a volume that is not mounted is not written to, so it needs no place yet.
void inUserPlaces(ServiceContext& context, const IngestRequest& request) {
  Connection& db = context.db.reader();
  const auto refuseUnless = [&](const std::string& path, const char* what) {
    if (!PathGuard::isUserPlace(db, context.dataDir, path)) {
      throw http::Refusal(400, std::string(what) + "不在个人文件夹、外接磁盘或图库里：" + path);
    }
  };
  refuseUnless(request.source, "源目录");
  refuseUnless(request.primary, "主目标");
  if (!request.backup.empty() && !IngestPlanner::backupOffline(request)) refuseUnless(request.backup, "备份目标");
}

}  // namespace

void installIngestRoutes(httplib::Server& server, ServiceContext& context) {
  server.Get("/api/ingest/cards", [&context](const httplib::Request&, httplib::Response& res) {
    nlohmann::json cards = nlohmann::json::array();
    for (const CameraCard& card : CameraCards::list()) {
      const Volume& v = card.volume;
      nlohmann::json item{{"name", v.name},
                          {"mount_path", v.mountPath},
                          {"removable", v.removable},
                          {"has_dcim", card.hasDcim},
                          {"is_camera_card", card.isCameraCard},
                          {"media_count_hint", card.mediaCount},
                          {"free_bytes", v.freeBytes},
                          {"total_bytes", v.totalBytes}};
      if (!v.uuid.empty()) item["volume_uuid"] = v.uuid;
      if (!v.bus.empty()) item["bus"] = v.bus;
      cards.push_back(std::move(item));
    }
    // The list follows the mounts of this moment, never a cache.
    res.set_header("Cache-Control", "no-store");
    nlohmann::json reply{{"cards", std::move(cards)}};
    if (nlohmann::json status = IngestJob::current(context); !status.value("idle", true)) reply["status"] = std::move(status);
    http::sendJson(res, reply);
  });

  // What an ingest would copy where, and whether it fits; creates and copies nothing.
  server.Post("/api/ingest/plan", [&context](const httplib::Request& req, httplib::Response& res) {
    const IngestRequest request = IngestRequest::read(http::Body(req));
    inUserPlaces(context, request);
    http::sendJson(res, IngestPlanner::planJson(request));
  });

  server.Post("/api/ingest/start", [&context](const httplib::Request& req, httplib::Response& res) {
    const IngestRequest request = IngestRequest::read(http::Body(req));
    inUserPlaces(context, request);
    const auto job = IngestJob::start(context, request);
    if (!job) return http::sendError(res, 409, "已有入库任务在运行。");
    http::sendJson(res, IngestJob::status(job));
  });
  server.Get("/api/ingest/status", [&context](const httplib::Request&, httplib::Response& res) {
    res.set_header("Cache-Control", "no-store");
    http::sendJson(res, IngestJob::current(context));
  });
  // Stops between files: what was verified stays, nothing half-written keeps a final name.
  server.Post("/api/ingest/stop", [&context](const httplib::Request&, httplib::Response& res) {
    if (const auto job = context.jobs.running(IngestJob::kKind)) job->requestStop();
    http::sendJson(res, IngestJob::current(context));
  });
  // Runs the last request again; only what is missing is copied.
  server.Post("/api/ingest/resume", [&context](const httplib::Request&, httplib::Response& res) {
    const auto request = IngestJob::lastRequest(context.dataDir);
    if (!request) return http::sendError(res, 404, "没有可以继续的入库任务。");
    inUserPlaces(context, *request);
    const auto job = IngestJob::start(context, *request);
    if (!job) return http::sendError(res, 409, "已有入库任务在运行。");
    http::sendJson(res, IngestJob::status(job));
  });
}

}  // namespace orvane
