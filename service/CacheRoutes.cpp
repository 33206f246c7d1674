#include "HttpServer.h"
#include "Revision.h"
#include "Routes.h"

namespace orvane {

// The live database revision, against which clients check the cached answers they show.
void installCacheRoutes(httplib::Server& server, ServiceContext& context) {
  server.Get("/api/cache/revision-state", [&context](const httplib::Request&, httplib::Response& res) {
    const RevisionState state = Revision::read(context.db.reader());
    http::sendJson(res, {{"db_revision", state.dbRevision}, {"change_seq", state.changeSeq}});
  });

  // Confirms that the revision a client acted on is still the live one.
  server.Post("/api/cache/revision-guard", [&context](const httplib::Request& req, httplib::Response& res) {
    const auto body = http::jsonBody(req, res);
    if (!body) return;
    const auto expected = body->find("expected_db_revision");
    if (expected == body->end() || !expected->is_number_integer()) {
      http::sendError(res, 400, "expected_db_revision must be an integer");
      return;
    }
    const std::int64_t expectedRevision = expected->get<std::int64_t>();
    const RevisionState state = Revision::read(context.db.reader());
    http::sendJson(res, {{"ok", expectedRevision == state.dbRevision},
                         {"expected", expectedRevision},
                         {"current_db_revision", state.dbRevision}});
  });
}

}  // namespace orvane
