#include "CullImageSlot.h"

#include "thumbnails/ThumbnailLoader.h"

#include <qcoro/qcorotask.h>

CullImageSlot::CullImageSlot(std::function<void()> changed) : changed_(std::move(changed)) {}

void CullImageSlot::setUrl(const QUrl& url) {
  if (url == url_ && (loading_ || !image_.isNull() || failed_)) return;
  url_ = url;
  const quint64 generation = ++generation_;
  image_ = QImage();
  failed_ = url.isEmpty();
  loading_ = false;
  if (url.isEmpty()) return;
  image_ = ThumbnailLoader::syncCachedImage(url);
  if (!image_.isNull()) return;
  loading_ = true;
  [](CullImageSlot* slot, std::weak_ptr<int> alive, QUrl url, quint64 generation) -> QCoro::Task<> {
    const QImage image = co_await ThumbnailLoader::shared().image(url);
    if (alive.expired() || slot->generation_ != generation) co_return;
    slot->image_ = image;
    slot->loading_ = false;
    slot->failed_ = image.isNull();
    if (slot->changed_) slot->changed_();
  }(this, alive_, url, generation);
}
