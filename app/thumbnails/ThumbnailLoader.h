#pragma once

#include "core/Clock.h"
#include "thumbnails/ThumbnailDiskCache.h"
#include "thumbnails/ThumbnailMemoryCache.h"

#include <QFuture>
#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPromise>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

class PhotoLibraryImageProvider;
class QThreadPool;

// The one source of thumbnail images for every view. Images come from memory, from the disk
// cache, or from their source: the core service's "api/thumbnail" address, or a "phasset"
// address of the system photo library. One load runs per address however many views ask, a
// failed address is not asked for again for 300 s, and prefetches queue in a bounded list,
// newest first, worked off a few at a time. Every image loaded is announced, so views showing
// a placeholder for its address take it at once.
//
// A thumbnail of a local photo is checked against the photo: one made before the photo was
// edited or replaced in place, in memory or on disk, is loaded again; one whose photo cannot
// be read (an offline drive) is still shown.
//
// image(), prefetch() and clearFailures() belong to the main thread; requests run there,
// disk reads, decoding and writes on worker threads. cachedImage() works from any thread.
class ThumbnailLoader : public QObject {
  Q_OBJECT
 public:
  static constexpr int kMemoryCountLimit = 1600;
  // About 870 thumbnails of a 165-point card (240 pixels), 25 screens of the grid.
  static constexpr qint64 kMemoryCostLimit = 128LL * 1024 * 1024;
  // Room for a grid's screen and two more ahead of its scroll.
  static constexpr int kPrefetchQueueLimit = 128;
  static constexpr int kPrefetchConcurrencyLimit = 12;
  static constexpr int kDiskLimit = 5000;
  // 5000 preview-sized files would fill gigabytes; the trim keeps the folder under this too.
  static constexpr qint64 kDiskByteLimit = 1024LL * 1024 * 1024;
  static constexpr int kTrimEverySaves = 512;
  static constexpr std::chrono::seconds kNegativeLifetime{300};
  static constexpr std::chrono::seconds kRequestTimeout{20};

  // memory: the cache to fill; a fresh one when none is given.
  ThumbnailLoader(QString diskDirectory, Clock& clock, PhotoLibraryImageProvider& photoLibrary,
                  std::shared_ptr<ThumbnailMemoryCache> memory = nullptr, QObject* parent = nullptr);

  // The program-wide loader, made on first use (on the main thread), with its disk cache
  // under the data folder.
  static ThumbnailLoader& shared();

  // The image of an address, or a null image when it cannot be had.
  QCoro::Task<QImage> image(QUrl url);
  // Queues loads of the addresses ahead of the older queued ones; does not wait for them.
  void prefetch(const QList<QUrl>& urls);
  // Lets every failed address be loaded again at once.
  void clearFailures();

  // The memory tier only; an image whose photo has changed since counts as missing.
  QImage cachedImage(const QUrl& url) const;
  // The program-wide loader's memory look-up, from any thread.
  static QImage syncCachedImage(const QUrl& url);
  // What the program-wide memory tier holds: images and their bytes.
  struct MemoryUse {
    int count = 0;
    qint64 bytes = 0;
  };
  static MemoryUse sharedMemoryUse();

  const QList<QUrl>& pendingPrefetch() const { return pendingPrefetch_; }
  int activePrefetch() const { return activePrefetch_; }

  static QString keyFor(const QUrl& url);
  // The longer edge decoding produces for an address: twice its "size", at most 2400, never
  // less than the size itself; 1600 without a usable size.
  static int requestedMaxPixelSize(const QUrl& url);

 signals:
  // A load finished with an image, now in the memory tier; `key` is keyFor(its address).
  void imageReady(const QString& key, const QImage& image);

 private:
  static ThumbnailMemoryCache& sharedMemory();

  bool hasRecentFailure(const QString& key) const;
  bool shouldPrefetch(const QString& key) const;
  QFuture<QImage> startLoad(const QUrl& url, const QString& key, bool isPrefetch);
  QCoro::Task<> runLoad(QUrl url, QString key, bool isPrefetch, std::shared_ptr<QPromise<QImage>> promise);
  void finishLoad(const QImage& image, const QString& key, bool isPrefetch);
  void drainPrefetch();
  void scheduleDiskTrim() const;

  static QCoro::Task<QImage> loadImage(QUrl url, QString key, ThumbnailDiskCache disk,
                                       PhotoLibraryImageProvider* photoLibrary, QThreadPool* pool);
  static std::optional<QByteArray> fetchPhotoLibraryJpeg(const QUrl& url, PhotoLibraryImageProvider& photoLibrary);

  Clock& clock_;
  PhotoLibraryImageProvider& photoLibrary_;
  std::shared_ptr<ThumbnailMemoryCache> memory_;
  ThumbnailDiskCache disk_;
  QHash<QString, QFuture<QImage>> inFlight_;
  QList<QUrl> pendingPrefetch_;
  int activePrefetch_ = 0;
  QHash<QString, Clock::TimePoint> failures_;
  int saveCount_ = 0;
};
