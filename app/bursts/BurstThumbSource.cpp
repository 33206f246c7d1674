/*
 * Answers a painting view from its own map, then from the loader's memory, and otherwise starts a
 * load that stores its result and emits arrived().
 */
#include "BurstThumbSource.h"

#include "thumbnails/ThumbnailLoader.h"

#include <QPointer>

#include <qcoro/qcorotask.h>

BurstThumbSource::BurstThumbSource(ThumbnailLoader* loader, QObject* parent)
    : QObject(parent), loader_(loader ? loader : &ThumbnailLoader::shared()) {}

QImage BurstThumbSource::image(const QUrl& url) {
  if (url.isEmpty()) return {};
  if (const auto it = images_.constFind(url); it != images_.constEnd()) return *it;
  const QImage cached = loader_->cachedImage(url);
  if (!cached.isNull()) {
    images_.insert(url, cached);
    return cached;
  }
  // Repaints during a load must not start a second one.
  if (loading_.contains(url)) return {};
  loading_.insert(url);
  QPointer<BurstThumbSource> self(this);
  // Everything comes in as parameters, which the coroutine frame keeps; captures would die with
  // the lambda when image() returns.
  auto load = [](QPointer<BurstThumbSource> self, ThumbnailLoader* loader, QUrl url) -> QCoro::Task<> {
    const QImage image = co_await loader->image(url);
    if (!self) co_return;
    self->loading_.remove(url);
    // A failure is remembered as a null image, so the placeholder stays without asking again.
    self->images_.insert(url, image);
    emit self->arrived();
  };
  load(self, loader_, url);
  return {};
}

void BurstThumbSource::keepOnly(const QSet<QUrl>& urls) {
  // Remembered failures go too, so a dropped address can be tried again.
  for (auto it = images_.begin(); it != images_.end();) {
    it = urls.contains(it.key()) ? std::next(it) : images_.erase(it);
  }
}
