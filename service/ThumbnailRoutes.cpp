#include "HttpServer.h"
#include "PathGuard.h"
#include "Routes.h"
#include "ThumbnailCache.h"
#include "ThumbnailRenderer.h"
#include "ThumbnailWorkerPool.h"

#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <thread>

namespace orvane {

namespace {

constexpr int kDefaultSize = 480;
// Larger asks are served at this edge; it bounds the work one request can cause.
constexpr int kMaxSize = 4096;
constexpr std::size_t kCacheBytes = 256u << 20;
constexpr std::size_t kQueueLimit = 1024;

// A file may be shown when it really lies inside a registered root, or the index holds the
// very path it really is. Only the resolved path counts: the path as asked may run through
// links anywhere.
bool isServable(Connection& db, const std::string& resolved) {
  if (PathGuard::ofLibrary(db).confines(resolved)) return true;
  auto indexed = db.prepare("SELECT 1 FROM files WHERE path = ?1 LIMIT 1");
  indexed.bind(1, resolved);
  return indexed.step();
}

int askedSize(const httplib::Request& req) {
  if (!req.has_param("size")) return kDefaultSize;
  const long long size = http::queryInt(req, "size", 0);
  return size > 0 ? static_cast<int>(std::min<long long>(size, kMaxSize)) : 0;
}

}  // namespace

// GET "api/thumbnail" "path", "size" (the longer edge, in pixels) and the preview's "rawfix",
// which asks for nothing different: every RAW is already rendered the one way.
void installThumbnailRoutes(httplib::Server& server, ServiceContext& context) {
  ThumbnailRenderer::initialise();
  auto cache = std::make_shared<ThumbnailCache>(kCacheBytes);
  auto pool = std::make_shared<ThumbnailWorkerPool>(std::max(2u, std::thread::hardware_concurrency()), kQueueLimit);

  server.Get("/api/thumbnail", [&context, cache, pool](const httplib::Request& req, httplib::Response& res) {
    const std::string asked = PathGuard::requestPath(http::query(req, "path"), "path");
    const int size = askedSize(req);
    if (size <= 0) return http::sendError(res, 400, "size must be a positive integer");

    const std::string resolved = PathGuard::resolve(asked);
    if (resolved.empty() || !isServable(context.db.reader(), resolved)) {
      return http::sendError(res, 403, "path is outside the library");
    }
    struct stat info {};
    if (::stat(resolved.c_str(), &info) != 0) return http::sendError(res, 404, "file not found");
    if (!S_ISREG(info.st_mode)) return http::sendError(res, 415, "not a media file");

    const std::string key = ThumbnailCache::keyFor(resolved, info, size);
    ThumbnailCache::Jpeg jpeg = cache->find(key);
    if (!jpeg) {
      auto job = pool->submit([path = resolved, size] { return ThumbnailRenderer::render(path, size); });
      if (!job) return http::sendError(res, 503, "too many thumbnails waiting");
      ThumbnailRenderer::Result result = job->get();
      if (result.outcome == ThumbnailRenderer::Outcome::Missing) return http::sendError(res, 404, "file not found");
      if (result.outcome != ThumbnailRenderer::Outcome::Rendered) return http::sendError(res, 415, result.detail);
      jpeg = std::make_shared<const std::string>(std::move(result.jpeg));
      cache->insert(key, jpeg);
    }
    res.status = 200;
    res.set_content(*jpeg, "image/jpeg");
  });
}

}  // namespace orvane
