#include "ReviewPhotoImage.h"

#include "ReviewImageMemory.h"
#include "ReviewMediaLoader.h"
#include "ReviewStackPaths.h"

#include "platform/VolumePaths.h"
#include "thumbnails/ThumbnailLoader.h"

#include <QGuiApplication>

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

void ReviewPhotoImage::cancelRequest() {
  if (requestId_ != 0) loader_->cancel(std::exchange(requestId_, 0));
}

void ReviewPhotoImage::setStatus(const ReviewPhotoStatus& status) {
  if (status == status_) return;
  status_ = status;
  emit changed();
}

void ReviewPhotoImage::load() {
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
  if (displayedStackId_ != id) {
    displayedFrame_ = ReviewImageMemory::bestAvailablePreview(id);
    displayedStackId_ = id;
  }
  status_ = ReviewPhotoStatus::loadingLocal();
  if (ReviewStackPaths::isApplePhotoAsset(stack_)) {
    // The system photo library's photos come through its own request.
    emit changed();
    return;
  }
  if (!displayedFrame_) {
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
    if (token != generation_ || id != stack_.stackId) return;
    if (frame) {
      displayedFrame_ = std::move(frame);
      displayedStackId_ = id;
      status_ = ReviewPhotoStatus::ready();
    } else if (displayedFrame_) {
      status_ = ReviewPhotoStatus::ready();
    } else {
      status_ = ReviewPhotoStatus::unavailable(offlineVolumeName() ? kDriveOffline : kUnreadable);
    }
    emit changed();
  };
  requestId_ = loader_->request(stack_, minBucket, true, this, done);
}

std::optional<ReviewDecodedFrame> ReviewPhotoImage::frameToDraw() const {
  if (displayedFrame_ && displayedStackId_ == stack_.stackId) return displayedFrame_;
  if (std::optional<ReviewDecodedFrame> sharp = ReviewImageMemory::frame(stack_.stackId, bucket())) return sharp;
  return ReviewImageMemory::bestAvailablePreview(stack_.stackId);
}

std::optional<QString> ReviewPhotoImage::offlineVolumeName() const {
  return VolumePaths::offlineVolumeName(stack_.displayPhoto.filePath, VolumePaths::currentMountPoints());
}
