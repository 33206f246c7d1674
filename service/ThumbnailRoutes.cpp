#include "HttpServer.h"
#include "Routes.h"
#include "ThumbnailCache.h"
#include "ThumbnailRenderer.h"
#include "ThumbnailWorkerPool.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <thread>

namespace orvane {

namespace {

namespace fs = std::filesystem;

constexpr int kDefaultSize = 480;
// Larger asks are served at this edge; it bounds the work one request can cause.
constexpr int kMaxSize = 4096;
constexpr std::size_t kCacheBytes = 256u << 20;
constexpr std::size_t kQueueLimit = 1024;

bool isUnder(const fs::path& path, const fs::path& folder) {
  if (folder.empty()) return false;
  const auto [folderEnd, pathAt] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
  // A trailing slash of the folder leaves one empty element behind.
  return folderEnd == folder.end() || (std::next(folderEnd) == folder.end() && folderEnd->empty());
}

// A file may be shown when the index holds it, it lies inside a registered root or it is a
// file of a cull session. The asked path is resolved first (symlinks, "..") so no spelling
// reaches outside the roots.
bool isServable(Connection& db, const fs::path& asked, const fs::path& resolved) {
  auto roots = db.prepare("SELECT root_path FROM roots");
  while (roots.step()) {
    std::error_code error;
    const fs::path root = fs::weakly_canonical(roots.text(0), error);
    if (!error && isUnder(resolved, root)) return true;
  }
  auto indexed = db.prepare("SELECT 1 FROM files WHERE path = ?1 OR path = ?2 LIMIT 1");
  indexed.bind(1, asked.lexically_normal().string()).bind(2, resolved.string());
  if (indexed.step()) return true;
  // Photos of a cull session may lie in a folder the library does not index.
  auto culled = db.prepare("SELECT 1 FROM cull_photos WHERE path = ?1 OR raw_path = ?1 LIMIT 1");
  culled.bind(1, asked.lexically_normal().string());
  return culled.step();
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
    const fs::path asked = http::query(req, "path");
    const int size = askedSize(req);
    if (!asked.is_absolute()) return http::sendError(res, 400, "path must be an absolute file path");
    if (size <= 0) return http::sendError(res, 400, "size must be a positive integer");

    std::error_code error;
    const fs::path resolved = fs::weakly_canonical(asked, error);
    if (error || !isServable(context.db.reader(), asked, resolved)) {
      return http::sendError(res, 403, "path is outside the library");
    }
    struct stat info {};
    if (::stat(resolved.c_str(), &info) != 0) return http::sendError(res, 404, "file not found");
    if (!S_ISREG(info.st_mode)) return http::sendError(res, 415, "not a media file");

    const std::string key = ThumbnailCache::keyFor(resolved.string(), info, size);
    ThumbnailCache::Jpeg jpeg = cache->find(key);
    if (!jpeg) {
      auto job = pool->submit([path = resolved.string(), size] { return ThumbnailRenderer::render(path, size); });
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
