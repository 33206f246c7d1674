#include "HttpServer.h"
#include "Indexer.h"
#include "Revision.h"
#include "Routes.h"
#include "WatcherQueue.h"

#include <memory>

namespace orvane {

namespace {

// A list of strings under key, absent counting as empty; sends 400 when it is anything else.
bool stringList(const nlohmann::json& body, const char* key, std::vector<std::string>& out, httplib::Response& res) {
  const auto it = body.find(key);
  if (it == body.end() || it->is_null()) return true;
  if (!it->is_array()) {
    http::sendError(res, 400, std::string(key) + " must be a list of strings");
    return false;
  }
  for (const auto& item : *it) {
    if (!item.is_string()) {
      http::sendError(res, 400, std::string(key) + " must be a list of strings");
      return false;
    }
    out.push_back(item.get<std::string>());
  }
  return true;
}

bool text(const nlohmann::json& body, const char* key, std::string& out, httplib::Response& res,
          const std::string& fallback = {}) {
  const auto it = body.find(key);
  if (it == body.end() || it->is_null()) {
    out = fallback;
    return true;
  }
  if (!it->is_string()) {
    http::sendError(res, 400, std::string(key) + " must be a string");
    return false;
  }
  out = it->get<std::string>();
  return true;
}

bool absolutePath(const nlohmann::json& body, const char* key, std::string& out, httplib::Response& res) {
  if (!text(body, key, out, res)) return false;
  if (out.empty() || out[0] != '/') {
    http::sendError(res, 400, std::string(key) + " must be an absolute path");
    return false;
  }
  return true;
}

}  // namespace

// The file watcher's endpoints: the root list, registration, reconciliation, volume events,
// event batches and the status the watcher polls after a change.
void installWatcherRoutes(httplib::Server& server, ServiceContext& context) {
  // Held by the handlers, so the queue's thread ends with the server, before the database.
  auto indexer = std::make_shared<Indexer>(context.db, context.dataDir);
  auto queue = std::make_shared<WatcherQueue>(context.db, *indexer);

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

  server.Post("/api/watcher/roots/register", [indexer](const httplib::Request& req, httplib::Response& res) {
    const auto body = http::jsonBody(req, res);
    if (!body) return;
    std::string path, mode, label;
    if (!absolutePath(*body, "root_path", path, res) || !text(*body, "mode", mode, res, "custom") ||
        !text(*body, "label", label, res, "custom")) {
      return;
    }
    indexer->registerRoot(path, mode, label);
    http::sendJson(res, {{"ok", true}, {"root_path", path}});
  });

  server.Post("/api/watcher/reconcile", [queue](const httplib::Request& req, httplib::Response& res) {
    const auto body = http::jsonBody(req, res);
    if (!body) return;
    std::string reason;
    std::vector<std::string> scope;
    if (!text(*body, "reason", reason, res) || !stringList(*body, "scope_paths", scope, res)) return;
    queue->addReconcile(scope);
    http::sendJson(res, {{"ok", true}, {"reason", reason}, {"reconciling", true}});
  });

  server.Post("/api/watcher/volume-event", [queue](const httplib::Request& req, httplib::Response& res) {
    const auto body = http::jsonBody(req, res);
    if (!body) return;
    std::string type, name, mountPath;
    if (!text(*body, "event_type", type, res) || !text(*body, "volume_name", name, res) ||
        !absolutePath(*body, "mount_path", mountPath, res)) {
      return;
    }
    if (type != "mount" && type != "unmount") {
      http::sendError(res, 400, "event_type must be mount or unmount");
      return;
    }
    queue->volumeEvent(type == "mount", mountPath);
    http::sendJson(res, {{"ok", true}, {"event_type", type}, {"volume_name", name}, {"mount_path", mountPath}});
  });

  server.Post("/api/watcher/events", [queue](const httplib::Request& req, httplib::Response& res) {
    const auto body = http::jsonBody(req, res);
    if (!body) return;
    std::vector<std::string> paths, folders;
    if (!stringList(*body, "paths", paths, res) || !stringList(*body, "rescan_dirs", folders, res)) return;
    const auto dropped = body->find("dropped");
    if (dropped != body->end() && !dropped->is_null() && !dropped->is_boolean()) {
      http::sendError(res, 400, "dropped must be a boolean");
      return;
    }
    const bool isDropped = dropped != body->end() && dropped->is_boolean() && dropped->get<bool>();
    const auto accepted = static_cast<std::int64_t>(paths.size() + folders.size());
    queue->addEvents(std::move(paths), std::move(folders), isDropped);
    http::sendJson(res, {{"ok", true}, {"accepted", accepted}});
  });

  server.Get("/api/watcher/status", [&context, queue](const httplib::Request&, httplib::Response& res) {
    // Read before the counters, so a change that ends the work is never missed.
    // A running scan counts too: the application follows the index while it grows.
    const bool reconciling = queue->reconciling() || context.jobs.running("scan") != nullptr;
    const RevisionState state = Revision::read(context.db.reader());
    http::sendJson(res, {{"db_revision", state.dbRevision},
                         {"change_seq", state.changeSeq},
                         {"last_change_at", state.lastChangeAt},
                         {"changed_domains", state.changedDomains},
                         {"reconciling", reconciling}});
  });
}

}  // namespace orvane
