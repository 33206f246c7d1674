/*
 * Answers requests for small pictures by path: from a memory cache first, else by a decode on a
 * private thread pool, else through the thumbnail loader. Prewarming and loads share the pool, the
 * counters and the cache, so loadThumbnail delivers a path prewarmed in time at once. Worker tasks
 * use this object directly, which is why the destructor drains the pool before the members go.
 */
#include "PhotoMapBubblePinLoader.h"

#include "ApplePhotosMapBridge.h"
#include "MapThumbnail.h"

#include "core/WorkerPool.h"
#include "thumbnails/ThumbnailLoader.h"
#include "media/PngChunks.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPointer>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <algorithm>

PhotoMapBubblePinLoader::PhotoMapBubblePinLoader(ThumbnailLoader* thumbnails, QObject* parent)
    : QObject(parent),
      thumbnails_(thumbnails),
      // 140-pixel images cost the cache's 64 KiB floor each.
      cache_(std::make_shared<ThumbnailMemoryCache>(kCacheLimit, qint64(kCacheLimit) * 96 * 1024)) {
  pool_.setMaxThreadCount(kDecodeLimit);
  // The shared loader goes with the application object's children, after the image plug-ins
  // and the rest of the GUI: its decodes end with the application's first steps out.
  WorkerPool::enrol(pool_);
}

PhotoMapBubblePinLoader::~PhotoMapBubblePinLoader() {
  WorkerPool::withdraw(pool_);
  // Queued decodes are dropped and running ones waited for, since they still touch this object's
  // counters.
  pool_.clear();
  pool_.waitForDone();
}

PhotoMapBubblePinLoader& PhotoMapBubblePinLoader::shared() {
  // Lives as long as the application object.
  static PhotoMapBubblePinLoader* loader = new PhotoMapBubblePinLoader(nullptr, QCoreApplication::instance());
  return *loader;
}

std::optional<QImage> PhotoMapBubblePinLoader::cachedImage(const QString& path) { return cache_->find(path); }

QImage PhotoMapBubblePinLoader::decodeLocalThumbnail(const QString& path, int maxPixel) {
  if (path.isEmpty() || maxPixel <= 0 || !QFileInfo(path).isFile()) return {};
  // libpng takes what a chunk claims before reading it: a damaged PNG is no picture.
  if (!orvane::PngChunks::fitTheFile(QFile::encodeName(path).toStdString())) return {};
  QImageReader reader(path);
  reader.setAutoTransform(true);
  const QSize full = reader.size();
  if (full.isValid() && (full.width() > maxPixel || full.height() > maxPixel)) {
    // A 4000 × 3000 photo is read at 140 × 105. A 10000 × 20 strip would round to 140 × 0, so each
    // side is held to at least 1 pixel.
    reader.setScaledSize(full.scaled(maxPixel, maxPixel, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
  }
  QImage image = reader.read();
  if (image.isNull()) return {};
  // The stored orientation may turn the scaled picture; keep the longer edge within the limit.
  if (image.width() > maxPixel || image.height() > maxPixel) {
    image = image.scaled(maxPixel, maxPixel, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  }
  return image;
}

QImage PhotoMapBubblePinLoader::countedDecode(const QString& path) {
  const int now = ++active_;
  int peak = peak_;
  // A failed exchange reloads peak, so the loop ends as soon as another thread has recorded a
  // value at least as high.
  while (now > peak && !peak_.compare_exchange_weak(peak, now)) {
  }
  QImage image = decodeLocalThumbnail(path, kDecodePixels);
  --active_;
  ++decodes_;
  return image;
}

void PhotoMapBubblePinLoader::prewarm(const QStringList& paths) {
  QSet<QString> seen;
  int taken = 0;
  for (const QString& path : paths) {
    if (taken >= kPrewarmLimit) break;
    if (seen.contains(path)) continue;
    seen.insert(path);
    // Cached and cloud paths use up the limit too: with 60 of the first 64 distinct paths cached,
    // at most 4 decodes are queued.
    ++taken;
    if (ApplePhotosMapBridge::isCloudAsset(path) || cache_->contains(path)) continue;
    std::shared_ptr<ThumbnailMemoryCache> cache = cache_;
    pool_.start([this, cache, path] {
      const QImage image = countedDecode(path);
      if (!image.isNull()) cache->insert(path, image);
    });
  }
}

std::shared_ptr<PhotoMapBubblePinLoader::Load> PhotoMapBubblePinLoader::loadThumbnail(const QString& path,
                                                                                      Completion completion) {
  if (std::optional<QImage> cached = cache_->find(path)) {
    completion(*cached);
    return nullptr;
  }
  auto load = std::make_shared<Load>();
  run(path, load, std::move(completion));
  return load;
}

// The parameters are taken by value because the coroutine can outlive the call that started it,
// and references could dangle after a suspension.
QCoro::Task<> PhotoMapBubblePinLoader::run(QString path, std::shared_ptr<Load> load, Completion completion) {
  QPointer<PhotoMapBubblePinLoader> self(this);
  const bool library = ApplePhotosMapBridge::isCloudAsset(path);
  QImage image;
  if (!library) {
    auto decode = [this, path] { return countedDecode(path); };  // named: GCC 12 destroys a lambda inside co_await twice
    QFuture<QImage> decoded = QtConcurrent::run(&pool_, decode);
    image = co_await decoded;
    // The loader may be destroyed while the coroutine is suspended, so self is tested after a wait
    // before a member is touched.
    if (!self) co_return;
  }
  if (image.isNull() && !load->isCancelled()) {
    const QUrl url = mapThumbnailURL(path, library ? kLibraryPixels : kDecodePixels);
    if (!url.isEmpty()) {
      ThumbnailLoader& thumbnails = thumbnails_ ? *thumbnails_ : ThumbnailLoader::shared();
      image = co_await thumbnails.image(url);
      if (!self) co_return;
    }
  }
  // A picture whose load was cancelled is still cached, as the next request for the path can use
  // it.
  if (!image.isNull()) cache_->insert(path, image);
  if (!load->isCancelled()) completion(image);
}
