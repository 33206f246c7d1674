#include "http/HttpServer.h"
#include "http/RequestBody.h"
#include "index/CacheRoutes.h"
#include "index/Revision.h"

namespace orvane {

// The live database revision, against which clients check the cached answers they show.
void installCacheRoutes(httplib::Server& server, ServiceContext& context) {
  server.Get("/api/cache/revision-state", [&context](const httplib::Request&, httplib::Response& res) {
    const RevisionState state = Revision::read(context.db.reader());
    http::sendJson(res, {{"db_revision", state.dbRevision}, {"change_seq", state.changeSeq}});
  });

  // Confirms that the revision a client acted on is still the live one.
  server.Post("/api/cache/revision-guard", [&context](const httplib::Request& req, httplib::Response& res) {
    const std::int64_t expectedRevision = http::Body(req).integer("expected_db_revision");
    const RevisionState state = Revision::read(context.db.reader());
    http::sendJson(res, {{"ok", expectedRevision == state.dbRevision},
                         {"expected", expectedRevision},
                         {"current_db_revision", state.dbRevision}});
  });
}

}  // namespace orvane
