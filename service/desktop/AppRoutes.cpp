#include "desktop/AppRoutes.h"
#include "desktop/DesktopApps.h"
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
}

}  // namespace orvane
