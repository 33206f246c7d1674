#include "desktop/AppRoutes.h"
#include "base/DesktopApplications.h"
#include "http/HttpServer.h"
#include "http/RequestBody.h"
#include "index/PathGuard.h"

namespace orvane {

// The applications a photo can be opened with, and the opening itself. A request names an
// application only by its installed entry and a file only by its path: the command line is
// always the entry's own, with the file as one argument.
void installAppRoutes(httplib::Server& server, ServiceContext& context) {
  server.Get("/api/macos/apps", [](const httplib::Request&, httplib::Response& res) {
    nlohmann::json apps = nlohmann::json::array();
    for (const auto& app : DesktopApplications::imageApplications()) {
      apps.push_back({{"id", app.id},
                      {"name", app.name},
                      {"abbr", app.abbr},
                      {"bundle_path", app.entryPath},
                      {"theme_color", app.themeColor}});
    }
    http::sendJson(res, {{"apps", std::move(apps)}});
  });

  server.Post("/api/macos/open", [&context](const httplib::Request& req, httplib::Response& res) {
    // A form a web page may post without asking first is no request of ours.
    if (!req.get_header_value("Content-Type").starts_with("application/json")) {
      return http::sendError(res, 415, "请求的 Content-Type 应为 application/json。");
    }
    const http::Body body(req);
    const std::string asked = PathGuard::requestPath(body.text("file_path"), "file_path");
    const std::string entry = body.text("app_bundle_path");

    const std::string real = PathGuard::resolve(asked);
    Connection& db = context.db.reader();
    // The library's roots count among the user's places.
    if (!PathGuard::isUserPlace(db, context.dataDir, real)) {
      return http::sendError(res, 403, "只能打开图库、个人文件夹或外接磁盘里的文件。");
    }
    if (!DesktopApplications::isMediaFile(real)) {
      return http::sendError(res, 400, "文件不存在，或不是照片或视频。");
    }
    if (!DesktopApplications::installed(entry)) {
      return http::sendError(res, 400, "这个应用没有安装在本机上。");
    }
    const LaunchOutcome outcome = DesktopApplications::launch(entry, real);
    nlohmann::json reply{{"success", outcome.started}};
    if (!outcome.started) reply["detail"] = outcome.error;
    http::sendJson(res, reply);
  });
}

}  // namespace orvane
