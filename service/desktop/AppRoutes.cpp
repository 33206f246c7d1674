#include "desktop/AppRoutes.h"
#include "desktop/AppLaunch.h"
#include "desktop/DesktopApps.h"
#include "http/RequestBody.h"
#include "http/HttpServer.h"

namespace orvane {

// The applications a folder or photo can be handed to: the installed desktop entries that
// open images. bundle_path is the entry's file, which clients launch through the desktop.
void installAppRoutes(httplib::Server& server, ServiceContext&) {
  server.Get("/api/macos/apps", [](const httplib::Request&, httplib::Response& res) {
    nlohmann::json apps = nlohmann::json::array();
    for (const auto& app : DesktopApps::imageApplications()) {
      apps.push_back({{"id", app.id},
                      {"name", app.name},
                      {"abbr", app.abbr},
                      {"bundle_path", app.desktopFile},
                      {"theme_color", app.themeColor}});
    }
    http::sendJson(res, {{"apps", std::move(apps)}});
  });

  // Opens one photo with one of those applications; {"success": false} when either is not
  // what it should be or the program did not start.
  server.Post("/api/macos/open", [](const httplib::Request& req, httplib::Response& res) {
    const http::Body body(req);
    const std::string file = body.text("file_path");
    const std::string app = body.text("app_bundle_path");
    const auto refusal = AppLaunch::open(app, file);
    nlohmann::json reply{{"success", !refusal.has_value()}};
    if (refusal) reply["detail"] = *refusal;
    http::sendJson(res, reply);
  });
}

}  // namespace orvane
