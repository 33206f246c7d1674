/*
 * Classifies a candidate through MediaSupportHelper and builds its index key; the video test comes
 * first, so a video with a pair path is no live photo.
 */
#include "ApplePhotoImportCandidate.h"

#include "gallery/MediaSupportHelper.h"

bool ApplePhotoImportCandidate::isVideo() const { return MediaSupportHelper::isVideo(mediaType, filePath); }

bool ApplePhotoImportCandidate::isPairedLivePhoto() const {
  return !isVideo() && MediaSupportHelper::hasLivePhotoPair(livePhotoPairPath);
}

QString ApplePhotoImportCandidate::photoIndexKey() const {
  return QStringLiteral("%1|%2|%3").arg(fileName.toLower()).arg(width.value_or(0)).arg(height.value_or(0));
}
