#include "desktop/MacosRoutes.h"
#include "http/HttpServer.h"

#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

namespace orvane {

namespace {

// The library's folders this user may not read. A missing folder (an unplugged drive) is not
// a permission problem.
std::vector<std::string> unreadableRoots(ServiceContext& context) {
  std::vector<std::string> blocked;
  auto st = context.db.reader().prepare("SELECT root_path FROM roots WHERE availability = 'online' ORDER BY root_path");
  while (st.step()) {
    const std::string root = st.text(0);
    if (::access(root.c_str(), R_OK | X_OK) != 0 && errno == EACCES) blocked.push_back(root);
  }
  return blocked;
}

}  // namespace

// Linux has no full-disk-access permission. What is checked instead is whether every folder of
// the library can be read: access is reported missing while one cannot, and those folders are
// listed for the application to show in the file manager.
void installMacosRoutes(httplib::Server& server, ServiceContext& context) {
  server.Get("/api/macos/fda_status", [&context](const httplib::Request&, httplib::Response& res) {
    const std::vector<std::string> blocked = unreadableRoots(context);
    std::string hint;
    if (!blocked.empty()) hint = "没有读取权限：" + blocked.front();
    http::sendJson(res, {{"full_disk_access", blocked.empty()}, {"hint", hint}, {"unreadable_paths", blocked}});
  });

  // There is no settings pane to open here: the refusal says so rather than pretending it opened one.
  server.Post("/api/macos/open_fda", [](const httplib::Request&, httplib::Response& res) {
    http::sendJson(res,
                   {{"ok", false},
                    {"detail", "此系统没有磁盘访问设置；无法读取的图库文件夹请在文件管理器中调整权限。"}},
                   501);
  });
}

}  // namespace orvane
