#include "http/HttpServer.h"
#include "http/RequestBody.h"
#include "journal/Operations.h"
#include "trash/TrashBatch.h"
#include "trash/TrashRoutes.h"

#include <set>

namespace orvane {

namespace {

// Files one call may move: every photo of a large library at once, and a bound on the work
// and memory one request can cause (a larger list is refused with 413).
constexpr std::size_t kMaxBatch = 100000;

}  // namespace

void installTrashRoutes(httplib::Server& server, ServiceContext& context) {
  // A batch the service stopped in is settled from what lies on disk before any request.
  settleUnfinishedTrashBatches(context);

  // Moves files to the desktop Trash as one batch that "api/trash/restore" can undo, and
  // takes them out of the index. Every file gets its own outcome; the call only fails as a
  // whole when the body is not a list of paths (400) or names a file no one may move here (403).
  server.Post("/api/macos/trash", [&context](const httplib::Request& req, httplib::Response& res) {
    const std::vector<std::string> paths =
        http::Body(req).texts("file_paths", {.required = true, .unique = true, .atMost = kMaxBatch});
    http::sendJson(res, trashAsBatch(context, paths));
  });

  // Puts the files of a Trash batch back where they were, never over a file that stands
  // there now, and indexes them again. Files that cannot go back stay restorable. Nothing put
  // back is no success: 409 with the reason, as the history's undo of the same batch answers.
  server.Post("/api/trash/restore", [&context](const httplib::Request& req, httplib::Response& res) {
    const std::string batchId = http::Body(req).text("batch_id");
    // Its entries are read under the restore's lock.
    auto op = Operations::head(context.db.reader(), batchId);
    if (!op || op->kind != "trash") return http::sendError(res, 404, "找不到这批移到回收站的记录。");
    const RestoreOutcome outcome = restoreTrashOperation(context, *op);
    std::set<std::string> refused;
    for (const auto& item : outcome.conflicts) refused.insert(item.path);
    for (const auto& item : outcome.failures) refused.insert(item.path);
    nlohmann::json failed = nlohmann::json::array();
    for (const auto& entry : op->entries) {
      if (refused.contains(entry.indexPath)) failed.push_back({{"path", entry.indexPath}, {"error", entry.error}});
    }
    nlohmann::json reply{{"batch_id", op->opId},
                         {"status", op->status},
                         {"already_undone", outcome.alreadyUndone},
                         {"restored_count", static_cast<std::int64_t>(outcome.restored.size())},
                         {"restored_files", outcome.restored},
                         {"failed_files", std::move(failed)}};
    if (const std::string reason = nothingRestoredReason(*op, outcome); !reason.empty()) {
      reply["detail"] = reason;
      return http::sendJson(res, reply, 409);
    }
    http::sendJson(res, reply);
  });
}

}  // namespace orvane
