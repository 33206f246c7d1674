// What the user does inside a cull session: decisions, reset, Trash, analysis, hand-off.
#include "base/JsonText.h"
#include "cull/CullActionRoutes.h"
#include "cull/CullAnalysis.h"
#include "cull/CullHandoff.h"
#include "cull/CullSessions.h"
#include "http/HttpServer.h"
#include "http/RequestBody.h"
#include "index/PathGuard.h"
#include "journal/Operations.h"
#include "trash/TrashBatch.h"

#include <sys/stat.h>

#include <mutex>
#include <set>

namespace orvane {

namespace {

const std::set<std::string> kFlags{"pick", "reject", "none"};
const std::set<std::string> kColors{"", "red", "yellow", "green", "blue", "purple"};
// Caps the number of paths in one trash request; the body reader gets it as atMost.
constexpr std::size_t kMaxTrashPaths = 10000;

// Leaves the handler by throwing, so code after the call can rely on the session row, such as the
// dereferenced folder in the trash and hand-off routes. Call it inside the same snapshot as those
// reads.
void requireSession(Connection& db, const std::string& id) {
  if (!CullSessions::exists(db, id)) throw http::Refusal(404, "找不到这个选片会话。");
}

// Reads through its own snapshot after the caller's write has ended. The session can be deleted in
// between, so an empty result is answered with 404 instead of being dereferenced.
void sendSession(httplib::Response& res, Connection& db, const std::string& id) {
  ReadTransaction snapshot(db);
  const auto session = CullSessions::session(db, id);
  if (!session) return http::sendError(res, 404, "找不到这个选片会话。");
  res.set_content(*session, "application/json");
}

}  // namespace

// Registers one handler for each action. The handlers keep a reference to context and run long
// after this function returns, so context must outlive the server.
void installCullActionRoutes(httplib::Server& server, ServiceContext& context) {
  // The captured id arrives as matches[1] in each handler. It can hold no slash or dot, so the
  // directory the hand-off builds from it is always a single name under the cull folder.
  const std::string session = "/api/cull/session/([A-Za-z0-9_-]+)";
  // Runs once at installation, ahead of the routes below that can start new hand-offs.
  CullHandoff::recover(context.db);

  // One photo's whole decision. The client sends them one at a time, in the user's order.
  server.Patch(session + "/decision", [&context](const httplib::Request& req, httplib::Response& res) {
    const std::string id = req.matches[1];
    const http::Body body(req);
    const std::string path = body.text("path");
    CullDecisionValue value{body.text("flag"), body.integer("rating"), body.text("color")};
    if (!kFlags.contains(value.flag)) throw http::Refusal(400, "flag 应为 pick、reject 或 none。");
    if (value.rating < 0 || value.rating > 5) throw http::Refusal(400, "星级应在 0 到 5 之间。");
    if (!kColors.contains(value.color)) {
      throw http::Refusal(400, "color 应为 red、yellow、green、blue、purple 或空。");
    }
    // Two flags leave the write because the two failures get different 404 messages: no such
    // session, or a photo that is not part of it. Checking and deciding in one write keeps the
    // session from vanishing between the steps.
    bool known = false;
    bool stored = false;
    context.db.write([&](Connection& db) {
      known = CullSessions::exists(db, id);
      if (known) stored = CullSessions::decide(db, id, path, value);
    });
    if (!known) return http::sendError(res, 404, "找不到这个选片会话。");
    if (!stored) return http::sendError(res, 404, "这张照片不在这个选片会话里。");
    Connection& db = context.db.reader();
    // Decision, summary and photo come from one snapshot so that they agree with each other. A
    // decision written by another request since the write above may already show here.
    ReadTransaction snapshot(db);
    std::string out = R"({"decision":)" + jsonText(CullSessions::decision(db, id, path)) +
                      R"(,"summary":)" + jsonText(CullSessions::summary(db, id));
    // The photo is already JSON text, so it is appended as it is; encoding it again would turn it
    // into a quoted string. The member is left out when there is no photo.
    if (auto photo = CullSessions::photo(db, id, path)) out += R"(,"photo":)" + *photo;
    res.set_content(out + "}", "application/json");
  });

  // Clears every flag and rating of the session; the files stay as they are.
  server.Post(session + "/reset", [&context](const httplib::Request& req, httplib::Response& res) {
    const std::string id = req.matches[1];
    bool known = false;
    context.db.write([&](Connection& db) {
      known = CullSessions::exists(db, id);
      if (known) CullSessions::resetDecisions(db, id);
    });
    if (!known) return http::sendError(res, 404, "找不到这个选片会话。");
    sendSession(res, context.db.reader(), id);
  });

  // Moves files of the session to the desktop Trash as one batch that "api/trash/restore"
  // can undo, and takes them out of the index and the session.
  auto trashing = std::make_shared<std::mutex>();
  server.Post(session + "/trash", [&context, trashing](const httplib::Request& req, httplib::Response& res) {
    const std::string id = req.matches[1];
    const std::vector<std::string> paths =
        http::Body(req).texts("paths", {.required = true, .unique = true, .atMost = kMaxTrashPaths});

    // One trash request runs at a time, across all sessions. A second request for the same files
    // waits here, then reads the session as the first one left it. The body is parsed earlier, so
    // a malformed request is refused without waiting.
    std::lock_guard lock(*trashing);
    std::set<std::string> files;
    std::string folder;
    {
      // The snapshot ends with this block, before files move and the database is written; the
      // copies in files and folder are used from there on.
      Connection& db = context.db.reader();
      ReadTransaction snapshot(db);
      requireSession(db, id);
      files = CullSessions::files(db, id);
      folder = *CullSessions::folder(db, id);
    }
    // Only the session's own files are ever moved.
    for (const auto& path : paths) {
      // Checks the complete list before anything is touched: a single foreign path refuses the
      // request and no file has moved.
      if (!files.contains(path)) throw http::Refusal(403, "这个文件不在这个选片会话里：" + path);
    }

    const PathGuard inFolder({folder});
    nlohmann::json missing = nlohmann::json::array();
    std::set<std::string> gone;
    std::vector<TrashTarget> targets;
    for (const auto& path : paths) {
      struct stat st {};
      // A file that has already disappeared is no failure: it is reported as missing and still
      // taken out of the session. Any other lstat error leaves st zeroed, so the path falls into
      // the "not a regular file" case below.
      if (::lstat(path.c_str(), &st) != 0 && errno == ENOENT) {
        missing.push_back(path);
        gone.insert(path);
        continue;
      }
      TrashTarget target{path, std::nullopt, "", false};
      // lstat does not follow links, so a symbolic link ends here too. The next test also fills
      // target.real, the resolved path, and refuses a file that resolves outside the session's
      // folder.
      if (!S_ISREG(st.st_mode)) {
        target.error = "不是普通文件，未移动。";
      } else if (!(target.real = inFolder.realFileInside(path))) {
        target.error = "文件不在会话的文件夹中，未移动。";
      }
      // Refused targets are handed over as well, with their error set, rather than dropped here.
      targets.push_back(std::move(target));
    }
    // The one journaled Trash path: on record before any file moves, like every other batch.
    const Operation op = trashJournaled(context, targets);
    nlohmann::json trashed = nlohmann::json::array();
    nlohmann::json failed = nlohmann::json::array();
    std::size_t moved = 0;
    for (const auto& entry : op.entries) {
      // Only a restorable entry counts as moved. Every other status is reported as failed, and the
      // file stays in the session.
      if (entry.status == "restorable") {
        trashed.push_back(entry.indexPath);
        gone.insert(entry.indexPath);
        ++moved;
      } else {
        failed.push_back({{"path", entry.indexPath}, {"error", entry.error}});
      }
    }
    std::int64_t removed = 0;
    // gone holds both the moved and the missing files; failed ones are not in it.
    if (!gone.empty()) {
      context.db.write([&](Connection& db) {
        // The session may have been deleted while the files were moving. Then nothing is removed
        // here and removed_photos stays 0.
        if (!CullSessions::exists(db, id)) return;
        removed = CullSessions::removeFiles(db, id, gone);
        // A session with nothing left to cull is no session: the overview would offer an empty one.
        if (CullSessions::photoCount(db, id) == 0) CullSessions::remove(db, id);
      });
    }

    Connection& db = context.db.reader();
    ReadTransaction snapshot(db);
    // A session with no photo left is answered without one, and the client closes it.
    std::string out = "{";
    if (CullSessions::exists(db, id)) {
      out += R"("session":)" + *CullSessions::session(db, id) + ",";
    }
    const nlohmann::json rest{{"trashed_count", static_cast<std::int64_t>(moved)},
                              {"trashed_files", std::move(trashed)},
                              {"missing_files", std::move(missing)},
                              {"failed_files", std::move(failed)},
                              {"removed_photos", removed},
                              {"batch_id", op.entries.empty() ? "" : op.opId}};
    // Joins two pieces of JSON: the session is ready-made text, so the first brace of the rest is
    // cut off and its members follow on. With a session the result reads
    // {"session":{...},"batch_id":...}; without one, just {"batch_id":...}.
    const std::string tail = jsonText(rest);
    res.set_content(out + tail.substr(1), "application/json");
  });

  // Measures the group's photos from their pixels and names the best frame.
  server.Post(session + "/analyze", [&context](const httplib::Request& req, httplib::Response& res) {
    const std::string id = req.matches[1];
    const std::string groupId = http::Body(req).text("group_id");
    // Copied out of the snapshot so that no read transaction stays open during the slow pixel
    // work.
    std::vector<CullAnalysis::Frame> frames;
    {
      Connection& db = context.db.reader();
      ReadTransaction snapshot(db);
      requireSession(db, id);
      if (!CullSessions::hasGroup(db, id, groupId)) return http::sendError(res, 404, "这个会话里没有这一组。");
      for (const auto& p : CullSessions::photos(db, id, groupId)) {
        // hasRaw is true both for a photo that is itself a RAW and for a still with a RAW beside
        // it.
        frames.push_back({p.path, p.isRaw || !p.rawPath.empty(), p.width, p.height});
      }
    }
    nlohmann::json analysis;
    const auto results = CullAnalysis::analyse(frames, analysis);
    bool known = false;
    context.db.write([&](Connection& db) {
      // Asked again because the group can disappear while its photos are measured; the results are
      // then discarded instead of being stored for a group that no longer exists.
      known = CullSessions::hasGroup(db, id, groupId);
      if (known) CullSessions::storeAnalysis(db, id, groupId, results, analysis);
    });
    if (!known) return http::sendError(res, 404, "这个会话里没有这一组。");
    Connection& db = context.db.reader();
    ReadTransaction snapshot(db);
    const auto group = CullSessions::group(db, id, groupId);
    if (!group) return http::sendError(res, 404, "这个会话里没有这一组。");
    res.set_content(R"({"group":)" + *group + R"(,"session_summary":)" + jsonText(CullSessions::summary(db, id)) +
                        R"(,"message":)" + jsonText(nlohmann::json(analysis["best_reason"])) + "}",
                    "application/json");
  });

  // Writes the decisions out for a RAW editor and marks the session handed off.
  auto handingOff = std::make_shared<std::mutex>();
  server.Post(session + "/handoff", [&context, handingOff](const httplib::Request& req, httplib::Response& res) {
    const std::string id = req.matches[1];
    const http::Body body(req);
    CullHandoff::Options options;
    options.writeXmp = body.boolean("write_xmp", false);
    options.includeRating1 = body.boolean("include_rating_1", true);

    // Hand-offs run one after another, whatever their session, and the lock is held until the
    // answer is built.
    std::lock_guard lock(*handingOff);
    std::vector<CullSessions::PhotoRow> photos;
    std::string folder;
    std::string name;
    {
      Connection& db = context.db.reader();
      ReadTransaction snapshot(db);
      requireSession(db, id);
      folder = *CullSessions::folder(db, id);
      auto st = db.prepare("SELECT name FROM cull_sessions WHERE id = ?");
      st.bind(1, id);
      if (st.step()) name = st.text(0);
      photos = CullSessions::photos(db, id);
    }
    // Runs outside any transaction opened here, on the rows copied above. Each session has its own
    // directory, named by its id.
    const CullHandoff::Report report =
        CullHandoff(id, name, folder, context.dataDir + "/cull/" + id, &context.db).run(photos, options);
    // The session stores only the number of errors, while the response below lists each one with
    // its path.
    const auto errorCount = static_cast<std::int64_t>(report.errors.size());
    const nlohmann::json summary{{"selected", report.selected},       {"rejected", report.rejected},
                                 {"xmp", report.xmpFiles},            {"manifest_path", report.manifestPath},
                                 {"selected_txt", report.selectedTxt}, {"errors", errorCount}};
    context.db.write([&](Connection& db) {
      // The session may have been deleted during the run, so it is marked only if it still exists.
      if (CullSessions::exists(db, id)) CullSessions::markHandedOff(db, id, summary, Operations::now());
    });
    nlohmann::json errors = nlohmann::json::array();
    for (const auto& e : report.errors) errors.push_back({{"path", e.path}, {"error", e.error}});
    http::sendJson(res, {{"session_id", id},
                         {"status", "handoff"},
                         {"selected", report.selected},
                         {"rejected", report.rejected},
                         {"xmp_files", report.xmpFiles},
                         {"backups", report.backups},
                         {"errors", std::move(errors)},
                         {"manifest_path", report.manifestPath},
                         {"selected_txt", report.selectedTxt},
                         {"folder_path", folder},
                         {"sample_selected", report.sampleSelected},
                         {"op_id", report.opId.empty() ? nlohmann::json(nullptr) : nlohmann::json(report.opId)}});
  });
}

}  // namespace orvane
