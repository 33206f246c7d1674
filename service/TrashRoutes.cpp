#include "FreedesktopTrash.h"
#include "HttpServer.h"
#include "Indexer.h"
#include "Operations.h"
#include "PathGuard.h"
#include "RequestBody.h"
#include "Revision.h"
#include "Routes.h"

#include <sys/stat.h>

#include <cstdlib>
#include <mutex>
#include <set>

namespace orvane {

namespace {

// The domains whose views list files: a file that leaves or returns changes all of them.
const std::set<std::string> kFileDomains{"gallery", "bursts", "duplicates", "gps"};

nlohmann::json failure(const std::string& path, const std::string& error) {
  return {{"path", path}, {"error", error}};
}

// Where a file the index knows really lies (its folder's symbolic links resolved), or the
// reason it may not be moved. Only regular files of the index whose folder really lies in a
// registered root are ever touched.
std::optional<std::string> movablePath(Connection& db, const PathGuard& guard, const std::string& path,
                                       std::string& error) {
  auto known = db.prepare("SELECT 1 FROM files WHERE path = ?");
  known.bind(1, path);
  if (PathGuard::textFault(path) || !known.step()) {
    error = "图库中没有这个文件。";
    return std::nullopt;
  }
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    error = "文件不存在。";
    return std::nullopt;
  }
  if (!S_ISREG(st.st_mode)) {
    error = "不是普通文件，未移动。";
    return std::nullopt;
  }
  auto real = guard.realFileInside(path);
  if (!real) error = "文件不在图库的文件夹中，未移动。";
  return real;
}

std::string operationStatus(std::size_t done, std::size_t failed, const char* allDone, const char* someDone,
                            const char* noneDone) {
  if (failed == 0) return allDone;
  return done > 0 ? someDone : noneDone;
}

}  // namespace

void installTrashRoutes(httplib::Server& server, ServiceContext& context) {
  // Trash moves and restores run one at a time: a restore must see the batch as it was left.
  auto busy = std::make_shared<std::mutex>();

  // Moves files to the desktop Trash as one batch that "api/trash/restore" can undo, and
  // takes them out of the index. Every file gets its own outcome; the call only fails as a
  // whole when the body is not a list of paths.
  server.Post("/api/macos/trash", [&context, busy](const httplib::Request& req, httplib::Response& res) {
    const std::vector<std::string> paths = http::Body(req).texts("file_paths", {.required = true, .unique = true});

    std::lock_guard lock(*busy);
    const FreedesktopTrash trash;
    const PathGuard guard = PathGuard::ofLibrary(context.db.reader());
    Operation op{Operations::newId("trash"), "trash", "", Operations::now(), "", {}};
    nlohmann::json trashed = nlohmann::json::array();
    nlohmann::json failed = nlohmann::json::array();
    std::vector<std::string> leaving;
    for (const auto& path : paths) {
      std::string error;
      const auto real = movablePath(context.db.reader(), guard, path, error);
      const auto item = real ? trash.moveToTrash(*real, error) : std::nullopt;
      if (item) {
        op.entries.push_back({item->originalPath, path, item->trashedPath, item->infoPath, "restorable", ""});
        trashed.push_back(path);
        leaving.push_back(path);
      } else {
        op.entries.push_back({real.value_or(path), path, "", "", "failed", error});
        failed.push_back(failure(path, error));
      }
    }
    if (!paths.empty()) {
      if (!leaving.empty()) Indexer(context.db, context.dataDir).removePaths(leaving);
      op.status = operationStatus(leaving.size(), failed.size(), "done", "partial", "failed");
      op.finishedAt = Operations::now();
      context.db.write([&](Connection& db) {
        Operations::record(db, op);
        if (!leaving.empty()) Revision::bump(db, kFileDomains);
      });
    }
    const auto moved = static_cast<std::int64_t>(leaving.size());
    http::sendJson(res, {{"trashed_count", moved},
                         {"trashed_files", std::move(trashed)},
                         {"failed_files", std::move(failed)},
                         {"batch_id", paths.empty() ? "" : op.opId},
                         {"restorable_count", moved}});
  });

  // Puts the files of a Trash batch back where they were, never over a file that stands
  // there now, and indexes them again. Files that cannot go back stay restorable.
  server.Post("/api/trash/restore", [&context, busy](const httplib::Request& req, httplib::Response& res) {
    const std::string batchId = http::Body(req).text("batch_id");

    std::lock_guard lock(*busy);
    auto op = Operations::find(context.db.reader(), batchId);
    if (!op || op->kind != "trash") return http::sendError(res, 404, "找不到这批移到废纸篓的记录。");

    const FreedesktopTrash trash;
    nlohmann::json restored = nlohmann::json::array();
    nlohmann::json failed = nlohmann::json::array();
    std::vector<std::string> returning;
    std::size_t stillTrashed = 0;
    for (auto& entry : op->entries) {
      if (entry.status != "restorable" && entry.status != "undo_conflict") continue;
      std::string error;
      if (trash.restore({entry.filePath, entry.trashPath, entry.infoPath}, error)) {
        entry.status = "undone";
        entry.error.clear();
        restored.push_back(entry.indexPath);
        returning.push_back(entry.indexPath);
      } else {
        entry.status = "undo_conflict";
        entry.error = error;
        failed.push_back(failure(entry.indexPath, error));
        ++stillTrashed;
      }
    }
    if (!returning.empty() || stillTrashed > 0) {
      op->status = operationStatus(returning.size(), stillTrashed, "undone", "partial_undone", "undo_conflict");
      op->finishedAt = Operations::now();
      context.db.write([&](Connection& db) { Operations::update(db, *op); });
    }
    if (!returning.empty()) {
      Indexer(context.db, context.dataDir).indexPaths(returning);
      context.db.write([](Connection& db) { Revision::bump(db, kFileDomains); });
    }
    http::sendJson(res, {{"batch_id", op->opId},
                         {"status", op->status},
                         {"restored_count", static_cast<std::int64_t>(returning.size())},
                         {"restored_files", std::move(restored)},
                         {"failed_files", std::move(failed)}});
  });
}

}  // namespace orvane
