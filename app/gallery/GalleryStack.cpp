#include "GalleryStack.h"

#include "MediaSupportHelper.h"

bool GalleryStack::hasLivePhoto() const {
  return isLivePhoto.value_or(false) && livePhotoVideoPath && !livePhotoVideoPath->isEmpty();
}

std::optional<QString> GalleryStack::mediaBadgeText() const {
  const std::optional<QString>& pairPath = hasLivePhoto() ? livePhotoVideoPath : displayPhoto.livePhotoPairPath;
  return MediaSupportHelper::badgeText(displayPhoto.mediaType, displayPhoto.filePath, displayPhoto.durationSec,
                                       pairPath);
}
