#include "http/HttpServer.h"
#include "index/AnalyzedFolders.h"
#include "index/PathGuard.h"
#include "media/ThumbnailRenderer.h"
#include "media/ThumbnailWorkerPool.h"
#include "thumbnails/ThumbnailCache.h"
#include "thumbnails/ThumbnailRoutes.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace orvane {

namespace {

constexpr int kDefaultSize = 480;
// Larger asks are served at this edge; it bounds the work one request can cause.
constexpr int kMaxSize = 4096;
// The application keeps its own tiers of thumbnails; this one spares a render when a card
// comes back into view. 128 MB holds about 20,000 grid-sized thumbnails and keeps the
// service within 300 MB after a scroll through 100,000 photos.
constexpr std::size_t kCacheBytes = 128u << 20;
constexpr std::size_t kQueueLimit = 1024;
// A request answers within this time, waiting and rendering together (503 past it), so it
// ends before the application's own 20 s. A renderer busy this long on one file is replaced.
constexpr std::chrono::seconds kRequestLimit{15};
// Photos of more pixels than any ordinary camera's (up to the renderer's limit) are rendered
// apart, a few at a time: a crowd of them can neither keep the grid's thumbnails waiting nor
// hold more memory than these renderers use.
constexpr std::int64_t kLargePixels = 110'000'000;
constexpr unsigned kLargeRenderers = 2;
constexpr std::size_t kLargeQueueLimit = 64;

// A file may be shown when it really lies inside a registered root, or the index, a cull
// session or a burst analysis holds the very path it really is (a session's folder need not
// be indexed). Only the resolved path counts: the path as asked may run through links anywhere.
// The index is asked first: it answers for every photo of the grid with one lookup, where the
// library's guard resolves the home folder, each volume, root and folder of our own (some
// seventy system calls, most of a cached thumbnail's time).
enum class Servable { no, indexed, otherwise };

Servable servable(Connection& db, const std::string& dataDir, const std::string& resolved) {
  auto indexed = db.prepare("SELECT 1 FROM files WHERE path = ?1 LIMIT 1");
  indexed.bind(1, resolved);
  if (indexed.step()) return Servable::indexed;
  if (PathGuard::ofLibrary(db, dataDir).confines(resolved)) return Servable::otherwise;
  if (AnalyzedFolders::holds(resolved)) return Servable::otherwise;
  auto culled = db.prepare("SELECT 1 FROM cull_photos WHERE path = ?1 OR raw_path = ?1 LIMIT 1");
  culled.bind(1, resolved);
  return culled.step() ? Servable::otherwise : Servable::no;
}

std::mutex renderHookMutex;
std::shared_ptr<const std::function<void(bool)>> renderHook;

void runRenderHook(bool largeLane) {
  std::shared_ptr<const std::function<void(bool)>> hook;
  {
    const std::lock_guard lock(renderHookMutex);
    hook = renderHook;
  }
  if (hook) (*hook)(largeLane);
}

int askedSize(const httplib::Request& req) {
  if (!req.has_param("size")) return kDefaultSize;
  const long long size = http::queryInt(req, "size", 0);
  return size > 0 ? static_cast<int>(std::min<long long>(size, kMaxSize)) : 0;
}

}  // namespace

// GET "api/thumbnail" "path", "size" (the longer edge, in pixels) and the preview's "rawfix":
// "2" asks for a RAW file's own sensor data, not a camera preview smaller than the size.
void installThumbnailRoutes(httplib::Server& server, ServiceContext& context) {
  auto cache = std::make_shared<ThumbnailCache>(kCacheBytes);
  auto pool = std::make_shared<ThumbnailWorkerPool>(std::max(2u, std::thread::hardware_concurrency()), kQueueLimit,
                                                    kRequestLimit);
  auto largePool = std::make_shared<ThumbnailWorkerPool>(kLargeRenderers, kLargeQueueLimit, kRequestLimit);

  server.Get("/api/thumbnail", [&context, cache, pool, largePool](const httplib::Request& req, httplib::Response& res) {
    const auto arrived = std::chrono::steady_clock::now();
    const std::string asked = PathGuard::requestPath(http::query(req, "path"), "path");
    const int size = askedSize(req);
    if (size <= 0) return http::sendError(res, 400, "size 应为正整数。");
    const bool decodeRaw = http::query(req, "rawfix") == "2";

    const std::string resolved = PathGuard::resolve(asked);
    if (resolved.empty()) return http::sendError(res, 403, "这张照片不在图库或分析过的文件夹里。");
    // Taken before the index is read: a write that ends after it changes it.
    const std::uint64_t writes = context.db.writes();
    struct stat info {};
    const bool present = ::stat(resolved.c_str(), &info) == 0;
    std::string key;
    ThumbnailCache::Found found;
    if (present && S_ISREG(info.st_mode)) {
      key = ThumbnailCache::keyFor(resolved, info, size) + (decodeRaw ? "|rawfix" : "");
      found = cache->find(key);
    }
    // A cached thumbnail whose photo the index held, with nothing written to the index since,
    // is served without asking it again: that read takes locks every request thread shares,
    // and was most of a cached thumbnail's time and nearly all of its slow tail.
    std::optional<std::uint64_t> indexedAt = found.jpeg ? found.indexedAt : std::nullopt;
    if (indexedAt != writes) {
      const Servable verdict = servable(context.db.reader(), context.dataDir, resolved);
      if (verdict == Servable::no) return http::sendError(res, 403, "这张照片不在图库或分析过的文件夹里。");
      indexedAt = verdict == Servable::indexed ? std::optional(writes) : std::nullopt;
      if (found.jpeg && indexedAt) cache->markIndexed(key, writes);
    }
    if (!present) return http::sendError(res, 404, "文件不存在。");
    if (!S_ISREG(info.st_mode)) return http::sendError(res, 415, "这不是照片或视频文件。");

    ThumbnailCache::Jpeg jpeg = found.jpeg;
    if (!jpeg) {
      const auto deadline = arrived + kRequestLimit;
      // An image over the renderer's limit is refused from its header at once, on the common lane.
      const std::int64_t pixels = ThumbnailRenderer::claimedPixels(resolved);
      const bool large = pixels > kLargePixels && pixels <= ThumbnailRenderer::kPixelBudget;
      // A grid scrolled past closes its requests: a picture nobody can read any more is not
      // rendered. The socket stays open while this thread waits for the render.
      const int sock = ConnectionServer::currentSocket();
      auto job = (large ? largePool : pool)
                     ->submit(
                         [path = resolved, size, deadline, decodeRaw, large] {
                           runRenderHook(large);
                           return ThumbnailRenderer::render(
                               path, size,
                               std::min(deadline, std::chrono::steady_clock::now() + ThumbnailRenderer::kTimeLimit),
                               decodeRaw);
                         },
                         [sock] { return sock < 0 || !ConnectionServer::clientGone(sock); });
      if (!job) return http::sendError(res, 503, "等待生成的缩略图过多，请稍后重试。");
      const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      std::optional<ThumbnailRenderer::Result> result = job->waitFor(waited);
      if (!result || result->outcome == ThumbnailRenderer::Outcome::TimedOut) {
        return http::sendError(res, 503, "生成缩略图超时。");
      }
      if (result->outcome == ThumbnailRenderer::Outcome::Missing) return http::sendError(res, 404, "文件不存在。");
      if (result->outcome != ThumbnailRenderer::Outcome::Rendered) return http::sendError(res, 415, result->detail);
      jpeg = std::make_shared<const std::string>(std::move(result->jpeg));
      cache->insert(key, jpeg, indexedAt);
    }
    res.status = 200;
    // Written from the cached bytes: a copy for the reply would take a block of a shared arena
    // for each answer.
    res.set_content_provider(jpeg->size(), "image/jpeg",
                             [jpeg](size_t offset, size_t length, httplib::DataSink& sink) {
                               return sink.write(jpeg->data() + offset, std::min(length, jpeg->size() - offset));
                             });
  });
}

void setRenderHookForTests(std::function<void(bool largeLane)> hook) {
  const std::lock_guard lock(renderHookMutex);
  renderHook = hook ? std::make_shared<const std::function<void(bool)>>(std::move(hook)) : nullptr;
}

}  // namespace orvane
