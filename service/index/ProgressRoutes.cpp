#include "http/HttpServer.h"
#include "index/ProgressRoutes.h"

namespace orvane {

// The start-up probe. It reads no database and takes no lock that a job holds, so it
// answers at once whatever the service is doing. Besides the running jobs it shows, of each
// kind, the job that ended last ("last_jobs"), so a scan that failed is not taken for idle.
void installProgressRoutes(httplib::Server& server, ServiceContext& context) {
  server.Get("/api/gallery/progress", [&context](const httplib::Request&, httplib::Response& res) {
    nlohmann::json jobs = nlohmann::json::array();
    bool scanning = false;
    for (const auto& job : context.jobs.all()) {
      if (!job->isRunning()) continue;
      scanning = scanning || job->kind() == "scan";
      jobs.push_back(job->toJson());
    }
    nlohmann::json ended = nlohmann::json::object();
    for (const auto& job : context.jobs.lastEnded()) ended[job->kind()] = job->toJson();
    http::sendJson(res, {{"status", scanning ? "scanning" : "idle"},
                         {"scanning", scanning},
                         {"jobs", jobs},
                         {"last_jobs", std::move(ended)}});
  });
}

}  // namespace orvane
