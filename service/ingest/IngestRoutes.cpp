#include "ingest/IngestRoutes.h"

#include "http/HttpServer.h"
#include "http/RequestBody.h"
#include "ingest/CameraCards.h"
#include "ingest/IngestJob.h"
#include "ingest/IngestPlan.h"

namespace orvane {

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
    if (const auto job = context.jobs.latest(IngestJob::kKind)) reply["status"] = IngestJob::status(job);
    http::sendJson(res, reply);
  });

  // What an ingest would copy where, and whether it fits; creates and copies nothing.
  server.Post("/api/ingest/plan", [](const httplib::Request& req, httplib::Response& res) {
    const IngestRequest request = IngestRequest::read(http::Body(req));
    http::sendJson(res, IngestPlanner::planJson(request));
  });

  server.Post("/api/ingest/start", [&context](const httplib::Request& req, httplib::Response& res) {
    const IngestRequest request = IngestRequest::read(http::Body(req));
    const auto job = IngestJob::start(context, request);
    if (!job) return http::sendError(res, 409, "已有入库任务在运行。");
    http::sendJson(res, IngestJob::status(job));
  });
  server.Get("/api/ingest/status", [&context](const httplib::Request&, httplib::Response& res) {
    res.set_header("Cache-Control", "no-store");
    http::sendJson(res, IngestJob::status(context.jobs.latest(IngestJob::kKind)));
  });
  // Stops between files: what was verified stays, nothing half-written keeps a final name.
  server.Post("/api/ingest/stop", [&context](const httplib::Request&, httplib::Response& res) {
    if (const auto job = context.jobs.running(IngestJob::kKind)) job->requestStop();
    http::sendJson(res, IngestJob::status(context.jobs.latest(IngestJob::kKind)));
  });
  // Runs the last request again; only what is missing is copied.
  server.Post("/api/ingest/resume", [&context](const httplib::Request&, httplib::Response& res) {
    const auto request = IngestJob::lastRequest(context.dataDir);
    if (!request) return http::sendError(res, 404, "没有可以继续的入库任务。");
    const auto job = IngestJob::start(context, *request);
    if (!job) return http::sendError(res, 409, "已有入库任务在运行。");
    http::sendJson(res, IngestJob::status(job));
  });
}

}  // namespace orvane
