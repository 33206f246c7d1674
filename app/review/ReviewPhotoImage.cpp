/*
 * Holds the picture and status a view shows for one stack, and replaces a preview with a sharper
 * frame as one arrives. seed() takes what is already in memory, then load() goes either through
 * the media loader for a thumbnail address or through loadFromLibrary for a system-library photo.
 * generation_ ties the asynchronous work together: each step remembers the number it started with
 * and gives up once it differs. Changing the stack, the bucket or the download permission only
 * cancels and raises that number, so load() must be called afterwards to fetch again; retry() does
 * both.
 */
#include "ReviewPhotoImage.h"

#include "ReviewImageMemory.h"
#include "ReviewMediaLoader.h"
#include "ReviewStackPaths.h"

#include "photolibrary/SystemPhotoLibrary.h"
#include "platform/VolumePaths.h"
#include "thumbnails/ThumbnailLoader.h"

#include <QGuiApplication>
#include <QPointer>
#include <QtConcurrent>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotimer.h>

namespace {
constexpr int kThumbnailPreviewBucket = 600;
}

ReviewPhotoImage::ReviewPhotoImage(const GalleryStack& stack, QSizeF paneSize, qreal displayScale,
                                   ReviewMediaTarget::ContentMode mode, ReviewMediaLoader* loader, QObject* parent)
    : QObject(parent),
      loader_(loader ? loader : &ReviewMediaLoader::shared()),
      stack_(stack),
      paneSize_(paneSize),
      displayScale_(displayScale),
      mode_(mode) {
  seed();
  connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
    // A failure may have cleared while the application was in the background, for instance with a
    // drive connected again, so only the failed states are tried anew.
    if (state != Qt::ApplicationActive) return;
    if (status_.kind == ReviewPhotoStatus::Kind::unavailable ||
        status_.kind == ReviewPhotoStatus::Kind::cloudUnavailablePreviewOnly) {
      retry();
    }
  });
}

ReviewPhotoImage::~ReviewPhotoImage() { cancelRequest(); }

QSize ReviewPhotoImage::targetPixels() const {
  return ReviewMediaTarget::targetPixels(paneSize_, displayScale_, stack_.displayPhoto.width,
                                         stack_.displayPhoto.height, mode_);
}

int ReviewPhotoImage::bucket() const { return ReviewMediaTarget::localBucketSize(targetPixels()); }

// Fills the frame from memory without starting a load or emitting changed. With nothing in memory
// it leaves the frame and status as they were, which is why setStack resets them first.
void ReviewPhotoImage::seed() {
  if (std::optional<ReviewDecodedFrame> sharp = ReviewMediaLoader::syncLocalFrame(stack_, bucket())) {
    displayedFrame_ = std::move(sharp);
    displayedStackId_ = stack_.stackId;
    status_ = ReviewPhotoStatus::ready();
  } else if (std::optional<ReviewDecodedFrame> preview = ReviewImageMemory::bestAvailablePreview(stack_.stackId)) {
    displayedFrame_ = std::move(preview);
    displayedStackId_ = stack_.stackId;
    status_ = ReviewPhotoStatus::loadingLocal();
  }
}

void ReviewPhotoImage::setStack(const GalleryStack& stack) {
  // The same stack with newer data keeps its frame and any running load.
  if (stack.stackId == stack_.stackId) {
    stack_ = stack;
    return;
  }
  cancelRequest();
  ++generation_;
  stack_ = stack;
  displayedFrame_.reset();
  displayedStackId_ = stack_.stackId;
  status_ = ReviewPhotoStatus::loadingLocal();
  seed();
  emit changed();
}

void ReviewPhotoImage::setPaneSize(QSizeF paneSize, qreal displayScale) {
  const int before = bucket();
  paneSize_ = paneSize;
  displayScale_ = displayScale;
  // Resizing within a bucket keeps the current load: longer sides of 1100 and 1600 pixels both
  // fall in bucket 1600.
  if (bucket() == before) return;
  // A new bucket is a new load.
  cancelRequest();
  ++generation_;
}

void ReviewPhotoImage::setAllowCloudDownload(bool allow) {
  if (allow == allowCloudDownload_) return;
  allowCloudDownload_ = allow;
  cancelRequest();
  ++generation_;
}

void ReviewPhotoImage::retry() {
  cancelRequest();
  ++generation_;
  load();
}

// Drops the loader request and signals the library one to stop. The members are cleared first, so
// a second call does nothing. It does not touch generation_, so a caller that wants late results
// ignored must raise that as well.
void ReviewPhotoImage::cancelRequest() {
  if (requestId_ != 0) loader_->cancel(std::exchange(requestId_, 0));
  if (libraryStop_) std::exchange(libraryStop_, nullptr)->request_stop();
}

// Emits changed only when the status differs; code that replaces the frame under an unchanged
// status has to emit it itself.
void ReviewPhotoImage::setStatus(const ReviewPhotoStatus& status) {
  if (status == status_) return;
  status_ = status;
  emit changed();
}

void ReviewPhotoImage::load() {
  // Repeated calls are harmless: until something raises generation_, the load already made for it
  // stands.
  if (loadedGeneration_ == generation_) return;
  const quint64 token = ++generation_;
  loadedGeneration_ = token;
  const QString id = stack_.stackId;
  const int minBucket = bucket();
  if (std::optional<ReviewDecodedFrame> sharp = ReviewMediaLoader::syncLocalFrame(stack_, minBucket)) {
    displayedFrame_ = std::move(sharp);
    displayedStackId_ = id;
    status_ = ReviewPhotoStatus::ready();
    emit changed();
    return;
  }
  // Reached when seed() found nothing at construction; the frame and its stack id are always set
  // together here, so a frame is not taken for another stack's.
  if (displayedStackId_ != id) {
    displayedFrame_ = ReviewImageMemory::bestAvailablePreview(id);
    displayedStackId_ = id;
  }
  status_ = ReviewPhotoStatus::loadingLocal();
  if (ReviewStackPaths::isApplePhotoAsset(stack_)) {
    emit changed();
    loadFromLibrary(token, id, minBucket, targetPixels());
    return;
  }
  if (!displayedFrame_) {
    // The lookup above skips thumbnails below a bucket of 1000 or more, so the 600 one is tried
    // here as a stand-by preview while the load runs.
    const QUrl url = ReviewStackPaths::thumbnailUrl(stack_, kThumbnailPreviewBucket);
    const QImage thumbnail = url.isValid() ? ThumbnailLoader::syncCachedImage(url) : QImage();
    if (!thumbnail.isNull()) {
      const ReviewDecodedFrame preview(thumbnail, true);
      ReviewImageMemory::store(preview, id, kThumbnailPreviewBucket);
      displayedFrame_ = preview;
    }
  }
  emit changed();
  const auto done = [this, token, id](std::optional<ReviewDecodedFrame> frame) {
    requestId_ = 0;
    // Cancelling is not enough by itself: the loader takes its subscribers out before calling
    // them, so a cancel made from an earlier callback comes too late for this one.
    if (token != generation_ || id != stack_.stackId) return;
    if (frame) {
      displayedFrame_ = std::move(frame);
      displayedStackId_ = id;
      status_ = ReviewPhotoStatus::ready();
    } else if (displayedFrame_) {
      // The load failed but a picture is on show, so the card settles on it instead of reporting
      // an error.
      status_ = ReviewPhotoStatus::ready();
    } else {
      status_ = ReviewPhotoStatus::unavailable(offlineVolumeName() ? kDriveOffline : kUnreadable);
    }
    emit changed();
  };
  // The assignment is right for an immediate answer too: done has already run by then and the
  // result is 0.
  requestId_ = loader_->request(stack_, minBucket, true, this, done);
}

QCoro::Task<> ReviewPhotoImage::loadFromLibrary(quint64 token, QString id, int bucket, QSize target) {
  using namespace photolib;
  QPointer<ReviewPhotoImage> self(this);
  // self must be tested first, because the other two conditions read members of an object that may
  // be gone after a co_await.
  const auto current = [&] { return self && token == generation_ && id == stack_.stackId; };
  const std::optional<QString> local = ReviewStackPaths::appleLocalIdentifier(stack_);
  if (!local) {
    setStatus(ReviewPhotoStatus::unavailable(kInvalidIdentifier));
    co_return;
  }
  // Shared between this object, which signals it in cancelRequest, and the requests, which may
  // outlive the object. A request still waiting for a slot is not taken out of the queue by a
  // stop; it runs in its turn with the stopped token.
  auto stop = std::make_shared<std::stop_source>();
  libraryStop_ = stop;
  SystemPhotoLibrary* library = &SystemPhotoLibrary::shared();
  ReviewMediaLoader* loader = loader_;
  // Each image request takes one of the loader's slots, like any other load.
  const auto request = [loader, library, asset = *local, stop](QSize size, ImageRequestOptions::DeliveryMode delivery,
                                                       ImageRequestOptions::ResizeMode resize,
                                                       std::function<void(double)> progress) {
    // Everything is captured by copy, since the work runs on another thread and possibly after
    // this coroutine has ended.
    return loader->runLimited<ImageResult>([=] {
      ImageRequestOptions options;
      options.deliveryMode = delivery;
      options.resizeMode = resize;
      // Passing a progress callback is what permits the network; the requests with an empty one
      // stay on this machine.
      options.networkAccessAllowed = static_cast<bool>(progress);
      options.progress = progress;
      return library->requestImage(asset, size, options, stop->get_token());
    });
  };
  const auto findAsset = [library, asset = *local] { return library->fetchAssets(QStringList{asset}); };
  const std::vector<Asset> assets = co_await QtConcurrent::run(findAsset);
  if (!current()) co_return;
  if (assets.empty()) {
    setStatus(ReviewPhotoStatus::unavailable(kAssetMissing));
    co_return;
  }
  const Asset asset = assets.front();
  const auto store = [&](const QImage& image, bool degraded, int intoBucket) {
    const ReviewDecodedFrame frame(image, degraded);
    ReviewImageMemory::store(frame, id, intoBucket);
    displayedFrame_ = frame;
    displayedStackId_ = id;
  };

  // Full size from this machine.
  const ImageResult device = co_await request(target, ImageRequestOptions::DeliveryMode::HighQualityFormat,
                                              ImageRequestOptions::ResizeMode::Exact, {});
  if (!current() || device.cancelled) co_return;
  if (!device.image.isNull()) {
    const int assetLong = std::max(asset.pixelWidth, asset.pixelHeight);
    const int targetLong = std::max(target.width(), target.height());
    const int longSide = std::max(device.image.width(), device.image.height());
    // With the target's long side at 1600 and the asset's at 6000, a picture of 1152 or more
    // counts as full. A smaller asset lowers the bar: at 1000 it is 720. A picture that is not in
    // the cloud passes at any size, as there is nothing larger to fetch.
    const bool full = !device.isDegraded && (longSide >= 0.72 * std::min(assetLong, targetLong) || !device.isInCloud);
    // Anything less is filed as a degraded 480 frame, not under the requested bucket, and the
    // search goes on.
    store(device.image, !full, full ? bucket : 480);
    if (full) {
      setStatus(ReviewPhotoStatus::ready());
      // Needed for the new frame, because setStatus is silent if the status was ready already.
      emit changed();
      co_return;
    }
  }
  // A quick preview while the sharp picture is elsewhere.
  if (!displayedFrame_ || displayedStackId_ != id) {
    QSize preview(640, 640);
    if (asset.pixelWidth >= 1 && asset.pixelHeight >= 1) {
      const double r = static_cast<double>(asset.pixelWidth) / asset.pixelHeight;
      // Keeps the photo's shape with 640 on the long side and at least 64 on the short one:
      // 6000x4000 gives 640x426 and 3000x4000 gives 480x640.
      preview = r >= 1 ? QSize(640, std::max(static_cast<int>(640 / r), 64)) : QSize(std::max(static_cast<int>(640 * r), 64), 640);
    }
    const ImageResult quick = co_await request(preview, ImageRequestOptions::DeliveryMode::FastFormat,
                                               ImageRequestOptions::ResizeMode::Fast, {});
    if (!current()) co_return;
    if (!quick.image.isNull() && (!displayedFrame_ || displayedFrame_->isDegraded || displayedStackId_ != id)) {
      store(quick.image, true, 480);
    }
    emit changed();
  }
  // Without permission to download, this is the end: the preview stays, or the card reports that
  // the photo is only in the cloud.
  if (!allowCloudDownload_) {
    setStatus(displayedFrame_ ? ReviewPhotoStatus::cloudUnavailablePreviewOnly() : ReviewPhotoStatus::unavailable(kCloudOnly));
    co_return;
  }
  co_await QCoro::sleepFor(std::chrono::milliseconds(kCloudPause));
  // A card left during the pause ends here, before its download has begun.
  if (!current()) co_return;
  if (displayedFrame_) setStatus(ReviewPhotoStatus::downloadingCloud(0));
  QPointer<ReviewPhotoImage> view(this);
  const auto progress = [view, token](double p) {
    // The image request runs on a worker thread, so progress is posted to the main thread. The
    // view and its generation are checked there, which drops reports from a load that has been
    // replaced.
    QMetaObject::invokeMethod(qApp, [view, token, p] {
      if (view && view->generation_ == token) view->setStatus(ReviewPhotoStatus::downloadingCloud(std::clamp(p, 0.0, 1.0)));
    });
  };
  const ImageResult cloud = co_await request(target, ImageRequestOptions::DeliveryMode::HighQualityFormat,
                                             ImageRequestOptions::ResizeMode::Exact, progress);
  if (!current() || cloud.cancelled) co_return;
  if (!cloud.image.isNull()) {
    const int longSide = std::max(cloud.image.width(), cloud.image.height());
    // A sharp frame already on show is kept if the downloaded picture is smaller.
    if (displayedFrame_ && displayedStackId_ == id && !displayedFrame_->isDegraded && longSide < displayedFrame_->maxPixelSide()) {
      setStatus(ReviewPhotoStatus::ready());
      co_return;
    }
    store(cloud.image, cloud.isDegraded, bucket);
    // Set directly and announced once, since the frame has changed even if the status has not.
    status_ = cloud.isDegraded ? ReviewPhotoStatus::cloudUnavailablePreviewOnly() : ReviewPhotoStatus::ready();
    emit changed();
    co_return;
  }
  // Nothing came from the cloud: a preview is kept if there is one, then the library's own error
  // text is used, and only then a general message.
  if (displayedFrame_) {
    setStatus(ReviewPhotoStatus::cloudUnavailablePreviewOnly());
  } else if (cloud.error) {
    setStatus(ReviewPhotoStatus::unavailable(cloud.error->description));
  } else {
    setStatus(ReviewPhotoStatus::unavailable(cloud.isInCloud ? QStringLiteral("系统相册照片下载失败或当前离线")
                                                             : QStringLiteral("无法读取系统相册图像")));
  }
}

// Falls back in steps: the frame held for this stack, which after a resize may still be from the
// old bucket, then a sharp one from memory, then any preview. The result is empty if none exists.
std::optional<ReviewDecodedFrame> ReviewPhotoImage::frameToDraw() const {
  if (displayedFrame_ && displayedStackId_ == stack_.stackId) return displayedFrame_;
  // The thumbnail memory too: a stack that just changed draws whatever is already decoded.
  if (std::optional<ReviewDecodedFrame> sharp = ReviewMediaLoader::syncLocalFrame(stack_, bucket())) return sharp;
  return ReviewImageMemory::bestAvailablePreview(stack_.stackId);
}

// Looks at the mount points anew on each call, so the answer follows drives coming and going.
std::optional<QString> ReviewPhotoImage::offlineVolumeName() const {
  return VolumePaths::offlineVolumeName(stack_.displayPhoto.filePath, VolumePaths::currentMountPoints());
}
