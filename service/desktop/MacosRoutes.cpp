#include "desktop/MacosRoutes.h"
#include "http/HttpServer.h"

#include <unistd.h>

#include <cerrno>

namespace orvane {

// Linux has no full-disk-access permission. What comes closest is a registered root the
// service may not read: then access is reported missing, with the folder in the hint.
void installMacosRoutes(httplib::Server& server, ServiceContext& context) {
  server.Get("/api/macos/fda_status", [&context](const httplib::Request&, httplib::Response& res) {
    std::string blocked;
    {
      auto st = context.db.reader().prepare("SELECT root_path FROM roots WHERE availability = 'online' ORDER BY root_path");
      while (blocked.empty() && st.step()) {
        const std::string root = st.text(0);
        // A missing folder (an unplugged drive) is not a permission problem.
        if (::access(root.c_str(), R_OK | X_OK) != 0 && errno == EACCES) blocked = root;
      }
    }
    if (blocked.empty()) {
      http::sendJson(res, {{"full_disk_access", true}, {"hint", ""}});
    } else {
      http::sendJson(res, {{"full_disk_access", false}, {"hint", "没有读取权限：" + blocked}});
    }
  });

  // There is no settings pane to open on Linux.
  server.Post("/api/macos/open_fda", [](const httplib::Request&, httplib::Response& res) {
    http::sendJson(res, {{"ok", true}});
  });
}

}  // namespace orvane
