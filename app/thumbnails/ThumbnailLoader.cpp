#include "ThumbnailLoader.h"

#include "ThumbnailDecoder.h"
#include "ThumbnailSourceStamp.h"

#include "core/AllocatorTuning.h"
#include "core/Paths.h"
#include "core/ServiceHttp.h"
#include "core/WorkerPool.h"
#include "photolibrary/PhotoLibraryImageProvider.h"

#include <QDir>
#include <QImageReader>
#include <QPointer>
#include <QSet>
#include <QThread>
#include <QThreadPool>
#include <QUrlQuery>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <limits>

namespace {

constexpr int kDefaultMaxPixelSize = 1600;
constexpr int kLargestDoubledSize = 2400;
constexpr int kDefaultPhotoLibraryEdge = 800;
// Originals far beyond Qt's default 256 MiB decode budget reach the loader (100-megapixel
// photos, panoramas); they are still decoded scaled.
constexpr int kImageAllocationLimitMiB = 2048;

// Worker pools by urgency, standing in for task priorities: what a view waits for, prefetches,
// and disk trims.
QThreadPool& userPool() {
  static QThreadPool& instance = WorkerPool::make(std::max(2, QThread::idealThreadCount()), QThread::NormalPriority);
  return instance;
}
QThreadPool& prefetchPool() {
  // Most of a prefetch waits on the service; a few threads read, decode and write.
  static QThreadPool& instance = WorkerPool::make(4, QThread::LowPriority);
  return instance;
}
QThreadPool& trimPool() {
  static QThreadPool& instance = WorkerPool::make(1, QThread::IdlePriority);
  return instance;
}

std::optional<QString> firstQueryItem(const QUrl& url, const QString& name) {
  for (const auto& [key, value] : QUrlQuery(url).queryItems(QUrl::FullyDecoded)) {
    if (key == name) return value;
  }
  return std::nullopt;
}

// A decimal integer: an optional sign, then digits only, without overflow.
std::optional<qint64> parseDecimal(const QString& text) {
  qsizetype i = 0;
  const bool negative = text.startsWith(QLatin1Char('-'));
  if (negative || text.startsWith(QLatin1Char('+'))) i = 1;
  if (i == text.size()) return std::nullopt;
  qint64 value = 0;
  for (; i < text.size(); ++i) {
    const int digit = text[i].unicode() - '0';
    if (digit < 0 || digit > 9 || value > (std::numeric_limits<qint64>::max() - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return negative ? -value : value;
}

int clampToInt(qint64 value) {
  return int(std::clamp<qint64>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

bool isPhotoLibraryUrl(const QUrl& url) { return url.scheme() == QLatin1String("phasset"); }

// The local photo a service address shows, so the caches can tell when it changed.
QString sourcePathOf(const QUrl& url) {
  if (isPhotoLibraryUrl(url)) return {};
  const QString path = firstQueryItem(url, QStringLiteral("path")).value_or(QString());
  return QDir::isAbsolutePath(path) ? path : QString();
}

// Decodes fetched bytes, stamped with the version of the photo read before they were asked
// for, and, when they are an image, keeps them on disk as they came. A photo that changed
// meanwhile may have given the older picture: then nothing is kept, and the memory tiers see
// the stamp outdated and ask again.
QImage decodeAndStore(const QByteArray& bytes, int limit, const ThumbnailDiskCache& disk, const QString& key,
                      const ThumbnailSourceStamp& source) {
  QImage image = ThumbnailDecoder::decode(bytes, limit);
  if (image.isNull()) return image;
  if (!source.isOutdated()) disk.write(key, bytes);
  source.attachTo(image);
  return image;
}

}  // namespace

ThumbnailLoader::ThumbnailLoader(QString diskDirectory, Clock& clock, PhotoLibraryImageProvider& photoLibrary,
                                 std::shared_ptr<ThumbnailMemoryCache> memory, QObject* parent)
    : QObject(parent),
      clock_(clock),
      photoLibrary_(photoLibrary),
      memory_(memory ? std::move(memory) : std::make_shared<ThumbnailMemoryCache>(kMemoryCountLimit, kMemoryCostLimit)),
      disk_(std::move(diskDirectory)) {
  QImageReader::setAllocationLimit(kImageAllocationLimitMiB);
  scheduleDiskTrim();
}

ThumbnailMemoryCache& ThumbnailLoader::sharedMemory() {
  static ThumbnailMemoryCache* memory = new ThumbnailMemoryCache(kMemoryCountLimit, kMemoryCostLimit);
  return *memory;
}

ThumbnailLoader& ThumbnailLoader::shared() {
  // Lives as long as the process; its loads may still finish while the program quits.
  static ThumbnailLoader* loader = new ThumbnailLoader(
      Paths::dataDir() + QStringLiteral("/native-thumbnails"), Clock::system(), PhotoLibraryImageProvider::system(),
      std::shared_ptr<ThumbnailMemoryCache>(&sharedMemory(), [](ThumbnailMemoryCache*) {}));
  return *loader;
}

QString ThumbnailLoader::keyFor(const QUrl& url) { return url.toString(QUrl::FullyEncoded); }

int ThumbnailLoader::requestedMaxPixelSize(const QUrl& url) {
  const std::optional<QString> size = firstQueryItem(url, QStringLiteral("size"));
  const std::optional<qint64> n = size ? parseDecimal(*size) : std::nullopt;
  if (!n || *n <= 0) return kDefaultMaxPixelSize;
  return clampToInt(std::max<qint64>(*n, std::min<qint64>(2 * std::min<qint64>(*n, kLargestDoubledSize), kLargestDoubledSize)));
}

QImage ThumbnailLoader::cachedImage(const QUrl& url) const { return memory_->find(keyFor(url)).value_or(QImage()); }

QImage ThumbnailLoader::syncCachedImage(const QUrl& url) { return sharedMemory().find(keyFor(url)).value_or(QImage()); }

ThumbnailLoader::MemoryUse ThumbnailLoader::sharedMemoryUse() {
  return {sharedMemory().count(), sharedMemory().totalCost()};
}

QCoro::Task<QImage> ThumbnailLoader::image(QUrl url) {
  const QString key = keyFor(url);
  if (std::optional<QImage> hit = memory_->find(key)) co_return *hit;
  if (hasRecentFailure(key)) co_return QImage();
  failures_.remove(key);
  const auto running = inFlight_.constFind(key);
  const QFuture<QImage> load = running != inFlight_.cend() ? *running : startLoad(url, key, false);
  // The load goes on and fills the caches even when this caller is gone.
  co_return co_await load;
}

void ThumbnailLoader::prefetch(const QList<QUrl>& urls) {
  if (urls.isEmpty()) return;
  // The new addresses first, then the queued ones; what does not fit is dropped, oldest first.
  QList<QUrl> queue;
  QSet<QString> seen;
  for (const QUrl& url : urls + pendingPrefetch_) {
    if (queue.size() == kPrefetchQueueLimit) break;
    const QString key = keyFor(url);
    if (!shouldPrefetch(key) || seen.contains(key)) continue;
    seen.insert(key);
    queue.append(url);
  }
  pendingPrefetch_ = std::move(queue);
  drainPrefetch();
}

void ThumbnailLoader::clearFailures() { failures_.clear(); }

bool ThumbnailLoader::hasRecentFailure(const QString& key) const {
  const auto failed = failures_.constFind(key);
  return failed != failures_.cend() && clock_.now() - *failed < kNegativeLifetime;
}

bool ThumbnailLoader::shouldPrefetch(const QString& key) const {
  return !inFlight_.contains(key) && !memory_->contains(key) && !hasRecentFailure(key);
}

void ThumbnailLoader::drainPrefetch() {
  while (activePrefetch_ < kPrefetchConcurrencyLimit && !pendingPrefetch_.isEmpty()) {
    const QUrl url = pendingPrefetch_.takeFirst();
    const QString key = keyFor(url);
    if (!shouldPrefetch(key)) continue;
    ++activePrefetch_;
    startLoad(url, key, true);
  }
}

QFuture<QImage> ThumbnailLoader::startLoad(const QUrl& url, const QString& key, bool isPrefetch) {
  auto promise = std::make_shared<QPromise<QImage>>();
  promise->start();
  QFuture<QImage> future = promise->future();
  inFlight_.insert(key, future);
  [[maybe_unused]] auto load = runLoad(url, key, isPrefetch, std::move(promise));
  return future;
}

QCoro::Task<> ThumbnailLoader::runLoad(QUrl url, QString key, bool isPrefetch,
                                       std::shared_ptr<QPromise<QImage>> promise) {
  const QPointer<ThumbnailLoader> self(this);
  const QImage image =
      co_await loadImage(url, key, disk_, &photoLibrary_, isPrefetch ? &prefetchPool() : &userPool());
  if (self) self->finishLoad(image, key, isPrefetch);
  promise->addResult(image);
  promise->finish();
}

void ThumbnailLoader::finishLoad(const QImage& image, const QString& key, bool isPrefetch) {
  inFlight_.remove(key);
  // Decoding leaves freed pictures in the allocator's arenas; a burst of loads ends with a trim.
  AllocatorTuning::trimSoon();
  if (image.isNull()) {
    failures_.insert(key, clock_.now());
  } else {
    memory_->insert(key, image);
    failures_.remove(key);
    if (++saveCount_ % kTrimEverySaves == 0) scheduleDiskTrim();
  }
  if (isPrefetch) {
    --activePrefetch_;
    drainPrefetch();
  }
  if (!image.isNull()) emit imageReady(key, image);
}

void ThumbnailLoader::scheduleDiskTrim() const {
  trimPool().start(
      [directory = disk_.directory()] { ThumbnailDiskCache::trim(directory, kDiskLimit, kDiskByteLimit); });
}

QCoro::Task<QImage> ThumbnailLoader::loadImage(QUrl url, QString key, ThumbnailDiskCache disk,
                                               PhotoLibraryImageProvider* photoLibrary, QThreadPool* pool) {
  const int limit = requestedMaxPixelSize(url);
  const QString sourcePath = sourcePathOf(url);
  // The photo's version is read first, so an edit during the load leaves the result outdated
  // rather than passing for new.
  QFuture<std::pair<QImage, ThumbnailSourceStamp>> fromDisk = QtConcurrent::run(pool, [disk, key, sourcePath, limit] {
    const ThumbnailSourceStamp source = ThumbnailSourceStamp::of(sourcePath);
    const QByteArray bytes = disk.read(key, source.changedAt());
    if (bytes.isEmpty()) return std::pair(QImage(), source);
    QImage image = ThumbnailDecoder::decode(bytes, limit);
    if (image.isNull()) disk.remove(key);
    source.attachTo(image);
    return std::pair(image, source);
  });
  const auto [stored, source] = co_await fromDisk;
  if (!stored.isNull()) co_return stored;

  if (isPhotoLibraryUrl(url)) {
    QFuture<QImage> fromLibrary = QtConcurrent::run(pool, [url, key, disk, photoLibrary, limit] {
      const std::optional<QByteArray> jpeg = fetchPhotoLibraryJpeg(url, *photoLibrary);
      return jpeg ? decodeAndStore(*jpeg, limit, disk, key, {}) : QImage();
    });
    co_return co_await fromLibrary;
  }

  const HttpReply reply = co_await ServiceHttp::get(url, kRequestTimeout, ServiceHttp::CachePolicy::UseLocalCache);
  if (!reply.isOk()) co_return QImage();
  QFuture<QImage> fromService = QtConcurrent::run(pool, [body = reply.body, key, disk, limit, stamp = source] {
    return decodeAndStore(body, limit, disk, key, stamp);
  });
  co_return co_await fromService;
}

std::optional<QByteArray> ThumbnailLoader::fetchPhotoLibraryJpeg(const QUrl& url, PhotoLibraryImageProvider& photoLibrary) {
  const QString id = firstQueryItem(url, QStringLiteral("id")).value_or(QString());
  if (id.isEmpty()) return std::nullopt;
  const std::optional<qint64> edge = parseDecimal(firstQueryItem(url, QStringLiteral("size")).value_or(QStringLiteral("800")));
  return photoLibrary.jpegData(id, edge ? clampToInt(*edge) : kDefaultPhotoLibraryEdge);
}
