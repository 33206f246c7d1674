/*
 * Puts capture-time edits behind HTTP: a request body is parsed into a TimeEditRequest, and either
 * previewed on the spot or turned into plans that a background job carries out. Apply answers with
 * the job's id before the files are written. That id then serves both to poll the job and to find
 * its recorded operation for an undo, so it is the one thing a client must keep.
 */
#include "http/HttpServer.h"
#include "http/RequestBody.h"
#include "journal/Operations.h"
#include "timeedit/TimeEdit.h"
#include "timeedit/TimeEditRoutes.h"

namespace orvane {

void installTimeEditRoutes(httplib::Server& server, ServiceContext& context) {
  // Comes before the routes are registered, so none of them can start or undo an edit while
  // leftovers are being settled.
  TimeEdit::recover(context);

  // What an edit would do, file by file; nothing changes.
  server.Post("/api/photos/time/preview", [&context](const httplib::Request& req, httplib::Response& res) {
    const TimeEditRequest request = TimeEditRequest::fromBody(http::Body(req));
    http::sendJson(res, TimeEdit::preview(context, request));
  });

  // Starts the edit as a job; files outside the library or the index are skipped at once.
  server.Post("/api/photos/time/apply", [&context](const httplib::Request& req, httplib::Response& res) {
    const TimeEditRequest request = TimeEditRequest::fromBody(http::Body(req));
    std::vector<TimeEditPlan> plans = TimeEdit::admitted(context, request);
    // Counted before the plans are moved into the job. Refused paths stay in the list, so five
    // paths with two outside the library give total 5 and skipped 2; files the job itself skips
    // later are not in this number.
    const auto refused = std::count_if(plans.begin(), plans.end(), [](const TimeEditPlan& p) { return p.skipped(); });
    const auto total = static_cast<std::int64_t>(plans.size());
    // The job outlives this handler, so it owns copies of the request and plans; only the context
    // is held by reference.
    auto job = context.jobs.start(
        "time_edit",
        [&context, request, plans = std::move(plans)](Job& j) mutable {
          TimeEdit::run(context, j, request, std::move(plans));
        },
        {{"mode", request.modeWord()}});
    if (!job) return http::sendError(res, 409, "已有改时间任务正在进行，请等它完成。");
    http::sendJson(res, {{"job_id", job->id()},
                         {"status", "queued"},
                         {"total", total},
                         {"skipped", static_cast<std::int64_t>(refused)}});
  });

  const std::string id = "([A-Za-z0-9_-]{1,120})";
  server.Get("/api/photos/time/job/" + id, [&context](const httplib::Request& req, httplib::Response& res) {
    const nlohmann::json reading = TimeEdit::reading(context, req.matches[1]);
    if (reading.is_null()) return http::sendError(res, 404, "找不到这个改时间任务。");
    http::sendJson(res, reading);
  });

  // The safe undo of a finished edit; a repeat answers already_undone.
  server.Post("/api/photos/time/undo/" + id, [&context](const httplib::Request& req, httplib::Response& res) {
    const std::string jobId = req.matches[1];
    // The operation is recorded before the first write, so finding a record does not prove the
    // edit has ended. A job no longer known here goes on to its record.
    if (const auto job = context.jobs.find(jobId); job && job->isRunning()) {
      return http::sendError(res, 409, "这次修改仍在进行，请等它结束后再撤销。");
    }
    auto op = Operations::find(context.db.reader(), jobId);
    if (!op || op->kind != "time_edit") return http::sendError(res, 404, "找不到这次修改的记录。");
    const RestoreOutcome outcome = TimeEdit::undo(context, *op);
    if (outcome.alreadyUndone) {
      return http::sendJson(res, {{"job_id", jobId},
                                  {"already_undone", true},
                                  {"restored", 0},
                                  {"failed", 0},
                                  {"conflict_count", 0},
                                  {"message", "该批次已完成撤销，不能重复撤销"}});
    }
    nlohmann::json conflicts = nlohmann::json::array();
    for (const auto& c : outcome.conflicts) conflicts.push_back({{"path", c.path}, {"reason", c.reason}});
    nlohmann::json failures = nlohmann::json::array();
    for (const auto& f : outcome.failures) failures.push_back({{"path", f.path}, {"error", f.reason}});
    // A partial undo gets this same reply, so clients must read the counts.
    http::sendJson(res, {{"job_id", jobId},
                         {"already_undone", false},
                         {"restored", static_cast<std::int64_t>(outcome.restored.size())},
                         {"failed", static_cast<std::int64_t>(outcome.failures.size())},
                         {"conflict_count", static_cast<std::int64_t>(outcome.conflicts.size())},
                         {"conflicts", std::move(conflicts)},
                         {"failures", std::move(failures)}});
  });
}

}  // namespace orvane
