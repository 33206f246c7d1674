#include "base/PathText.h"
#include "base/UserFolders.h"
#include "base/Volumes.h"
#include "http/HttpServer.h"
#include "http/RequestBody.h"
#include "index/Indexer.h"
#include "index/PathGuard.h"
#include "index/ScanJob.h"
#include "index/ScanRoutes.h"

#include <sys/stat.h>

#include <cstdlib>

namespace orvane {

namespace {

bool isFolder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The folders a scan mode covers: "full_mac" the personal folders (desktop, downloads,
// documents, pictures; the system album is read by the application into its own index),
// "full_disk" the whole home folder (its hidden cache, Trash and application folders are
// skipped by the walk) and the mounted user volumes. Empty with an error text when the request
// names no usable folder.
std::vector<ScanRoot> rootsFor(const std::string& mode, std::string folder, std::string& error) {
  if (mode == "custom") {
    folder = withoutTrailingSlashes(PathGuard::requestPath(std::move(folder), "folder_path"));
    if (!isFolder(folder)) {
      error = "扫描文件夹不存在。";
      return {};
    }
    return {{folder, lastPathComponent(folder)}};
  }
  if (mode != "full_mac" && mode != "full_disk") {
    error = "未知的扫描模式。";
    return {};
  }
  std::vector<ScanRoot> roots;
  if (mode == "full_mac") {
    for (const std::string& folder : personalFolders()) roots.push_back({folder, lastPathComponent(folder)});
  } else {
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/' && isFolder(home)) roots.push_back({home, lastPathComponent(home)});
    for (const auto& mount : Volumes::mountPoints()) roots.push_back({mount, lastPathComponent(mount)});
  }
  if (roots.empty()) error = "没有可以扫描的文件夹。";
  return roots;
}

}  // namespace

void installScanRoutes(httplib::Server& server, ServiceContext& context) {
  // Starts a scan job and answers at once with its record; 409 while a scan runs.
  server.Post("/api/scan/start", [&context](const httplib::Request& req, httplib::Response& res) {
    const http::Body body(req);
    const std::string mode = body.text("scan_mode");
    const std::string folder = body.text("folder_path", "");
    std::string error;
    const std::vector<ScanRoot> roots = rootsFor(mode, folder, error);
    if (roots.empty()) return http::sendError(res, 400, error);
    for (const auto& root : roots) {
      if (!PathGuard::isUserPlace(context.db.reader(), context.dataDir, PathGuard::resolve(root.path))) {
        return http::sendError(res, 403, PathGuard::kNoRootHere);
      }
    }

    const auto job = startScanJob(context, roots, mode, {{"scan_mode", mode}, {"folder_path", folder}});
    if (!job) return http::sendError(res, 409, "已有扫描任务在运行。");
    http::sendJson(res, job->toJson());
  });
}

}  // namespace orvane
