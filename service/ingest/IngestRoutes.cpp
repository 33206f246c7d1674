#include "ingest/IngestRoutes.h"

#include "http/HttpServer.h"
#include "http/RequestBody.h"
#include "ingest/CameraCards.h"
#include "ingest/IngestPlan.h"

namespace orvane {

void installIngestRoutes(httplib::Server& server, ServiceContext&) {
  server.Get("/api/ingest/cards", [](const httplib::Request&, httplib::Response& res) {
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
    http::sendJson(res, {{"cards", std::move(cards)}});
  });

  // What an ingest would copy where, and whether it fits; creates and copies nothing.
  server.Post("/api/ingest/plan", [](const httplib::Request& req, httplib::Response& res) {
    const IngestRequest request = IngestRequest::read(http::Body(req));
    http::sendJson(res, IngestPlanner::planJson(request));
  });
}

}  // namespace orvane
