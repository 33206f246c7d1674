#include "GPSAssetThumbCache.h"

#include "PhotoMapBubblePinLoader.h"
#include "vision/OnDeviceArtEngine.h"

#include <QCache>

namespace {

QCache<QString, QImage>& cache() {
  static QCache<QString, QImage> images(GPSAssetThumbCache::kLimit);
  return images;
}

PhotoMapBubblePinLoader* loader = nullptr;

}  // namespace

void GPSAssetThumbCache::load(const QString& path, Completion completion) {
  if (path.isEmpty()) {
    completion(QImage());
    return;
  }
  if (const QImage* hit = cache().object(path)) {
    completion(*hit);
    return;
  }
  PhotoMapBubblePinLoader& source = loader ? *loader : PhotoMapBubblePinLoader::shared();
  source.loadThumbnail(path, [path, completion](const QImage& image) {
    if (!image.isNull()) cache().insert(path, new QImage(image));
    completion(image);
  });
}

QCoro::Task<QImage> GPSAssetThumbCache::loadCGImageAsync(QString path, int maxSide, QUrl service) {
  if (path.isEmpty()) co_return QImage();
  co_return co_await OnDeviceArtEngine::loadPhoto(path, maxSide, service);
}

bool GPSAssetThumbCache::contains(const QString& path) { return cache().contains(path); }

int GPSAssetThumbCache::count() { return int(cache().count()); }

void GPSAssetThumbCache::setLoader(PhotoMapBubblePinLoader* other) { loader = other; }

void GPSAssetThumbCache::clear() { cache().clear(); }
