#include "base/PathText.h"
#include "base/Volumes.h"
#include "http/HttpServer.h"
#include "http/RequestBody.h"
#include "index/Indexer.h"
#include "index/PathGuard.h"
#include "index/Revision.h"
#include "index/WatcherQueue.h"
#include "index/WatcherRoutes.h"

#include <algorithm>
#include <memory>

namespace orvane {

namespace {

// A volume an event may name: a mount point the volume layer lists, or, once it is unmounted,
// a place where volumes are mounted that holds a root and no volume still mounted. Any other
// folder ("/", the home folder) would take roots offline that no volume of theirs left.
bool isLibraryVolume(Connection& db, const std::string& mountPath) {
  const std::vector<std::string> mounted = Volumes::mountPoints();
  if (std::find(mounted.begin(), mounted.end(), mountPath) != mounted.end()) return true;
  if (!Volumes::inUserFolder(mountPath)) return false;
  if (std::any_of(mounted.begin(), mounted.end(), [&](const std::string& m) { return isUnder(m, mountPath); })) {
    return false;
  }
  auto roots = db.prepare("SELECT root_path FROM roots");
  while (roots.step()) {
    if (isUnder(roots.text(0), mountPath)) return true;
  }
  return false;
}

}  // namespace

// The file watcher's endpoints: the root list, registration, reconciliation, volume events,
// event batches and the status the watcher polls after a change.
void installWatcherRoutes(httplib::Server& server, ServiceContext& context) {
  // Held by the handlers, so the queue's thread ends with the server, before the database.
  auto indexer = std::make_shared<Indexer>(context.db, context.dataDir);
  auto queue = std::make_shared<WatcherQueue>(context.db, indexer);

  server.Get("/api/watcher/roots", [&context](const httplib::Request&, httplib::Response& res) {
    nlohmann::json roots = nlohmann::json::array();
    auto st = context.db.reader().prepare(
        "SELECT root_path, mode, label, availability FROM roots ORDER BY root_path");
    while (st.step()) {
      roots.push_back(
          {{"root_path", st.text(0)}, {"mode", st.text(1)}, {"label", st.text(2)}, {"availability", st.text(3)}});
    }
    http::sendJson(res, {{"roots", roots}, {"db_revision", Revision::read(context.db.reader()).dbRevision}});
  });

  server.Post("/api/watcher/roots/register", [&context, indexer](const httplib::Request& req, httplib::Response& res) {
    const http::Body body(req);
    const std::string path = PathGuard::requestPath(body.text("root_path"), "root_path");
    if (!PathGuard::isUserPlace(context.db.reader(), context.dataDir, PathGuard::resolve(path))) {
      throw http::Refusal(403, PathGuard::kNoRootHere);
    }
    indexer->registerRoot(path, body.text("mode", "custom"), body.text("label", "custom"));
    http::sendJson(res, {{"ok", true}, {"root_path", path}});
  });

  server.Post("/api/watcher/reconcile", [queue](const httplib::Request& req, httplib::Response& res) {
    const http::Body body(req);
    const std::string reason = body.text("reason", "");
    queue->addReconcile(PathGuard::requestPaths(body.texts("scope_paths"), "scope_paths"));
    http::sendJson(res, {{"ok", true}, {"reason", reason}, {"reconciling", true}});
  });

  server.Post("/api/watcher/volume-event", [&context, queue](const httplib::Request& req, httplib::Response& res) {
    const http::Body body(req);
    const std::string type = body.text("event_type", "");
    const std::string name = body.text("volume_name", "");
    const std::string mountPath = PathGuard::requestPath(body.text("mount_path"), "mount_path");
    if (type != "mount" && type != "unmount") throw http::Refusal(400, "event_type 应为 mount 或 unmount。");
    if (!isLibraryVolume(context.db.reader(), withoutTrailingSlashes(mountPath))) {
      throw http::Refusal(400, "mount_path 应为已挂载的磁盘，或存有图库文件夹的磁盘的挂载点。");
    }
    queue->volumeEvent(type == "mount", mountPath);
    http::sendJson(res, {{"ok", true}, {"event_type", type}, {"volume_name", name}, {"mount_path", mountPath}});
  });

  server.Post("/api/watcher/events", [queue](const httplib::Request& req, httplib::Response& res) {
    const http::Body body(req);
    std::vector<std::string> paths = PathGuard::requestPaths(body.texts("paths"), "paths");
    std::vector<std::string> folders = PathGuard::requestPaths(body.texts("rescan_dirs"), "rescan_dirs");
    const bool isDropped = body.boolean("dropped", false);
    const auto accepted = static_cast<std::int64_t>(paths.size() + folders.size());
    queue->addEvents(std::move(paths), std::move(folders), isDropped);
    http::sendJson(res, {{"ok", true}, {"accepted", accepted}});
  });

  // "since" (optional): the caller's db_revision; changed_domains then names every domain
  // changed after it, not only the last change's.
  server.Get("/api/watcher/status", [&context, queue](const httplib::Request& req, httplib::Response& res) {
    // Read before the counters, so a change that ends the work is never missed.
    // A running scan counts too: the application follows the index while it grows.
    const bool reconciling = queue->reconciling() || context.jobs.running("scan") != nullptr;
    RevisionState state = Revision::read(context.db.reader());
    if (req.has_param("since")) state.changedDomains = Revision::domainsSince(context.db.reader(), http::queryInt(req, "since", 0));
    // The scan being followed, or the last one with how it ended (a full disk, an error).
    const auto scan = context.jobs.latest("scan");
    http::sendJson(res, {{"db_revision", state.dbRevision},
                         {"change_seq", state.changeSeq},
                         {"last_change_at", state.lastChangeAt},
                         {"changed_domains", state.changedDomains},
                         {"reconciling", reconciling},
                         {"last_scan", scan ? scan->toJson() : nlohmann::json(nullptr)}});
  });
}

}  // namespace orvane
