#include "applephotos/ApplePhotosRoutes.h"

#include "applephotos/ApplePhotosGap.h"
#include "http/HttpServer.h"


namespace orvane {

namespace {

constexpr long long kDefaultPageSize = 120;
constexpr long long kMaxPageSize = 1000;

}  // namespace

void installApplePhotosRoutes(httplib::Server& server, ServiceContext& context) {
  ApplePhotosGap* gap = &ApplePhotosGap::shared();
  server.Get("/api/apple/photos/status", [&context, gap](const httplib::Request&, httplib::Response& res) {
    const ApplePhotosGap::Summary s = gap->summary(context.db.reader());
    http::sendJson(res, {{"ready", s.ready},
                         {"asset_count", s.assetCount},
                         {"indexed_at", s.generatedAt},
                         {"local_count", s.localCount},
                         {"missing_count", s.missingCount},
                         {"missing_raw_count", s.missingRawCount},
                         {"matched_count", s.localCount - s.missingCount},
                         {"skipped_library", s.skippedLibrary}});
  });
  server.Get("/api/apple/photos/missing", [&context, gap](const httplib::Request& req, httplib::Response& res) {
    const long long limit = http::queryInt(req, "limit", kDefaultPageSize);
    const long long offset = http::queryInt(req, "offset", 0);
    if (limit < 1 || limit > kMaxPageSize || offset < 0) {
      return http::sendError(res, 400, "limit 应在 1 到 1000 之间，offset 不能为负");
    }
    const bool refresh = http::queryFlag(req, "refresh", false);
    ApplePhotosGap::Summary s;
    nlohmann::json items = gap->page(context.db.reader(), limit, offset, refresh, s);
    http::sendJson(res, {{"ready", s.ready},
                         {"items", std::move(items)},
                         {"total", s.missingCount},
                         {"missing_raw_count", s.missingRawCount},
                         {"local_count", s.localCount},
                         {"asset_count", s.assetCount},
                         {"generated_at", s.generatedAt},
                         {"skipped_library", s.skippedLibrary}});
  });
}

}  // namespace orvane
