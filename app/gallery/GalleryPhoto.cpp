#include "GalleryPhoto.h"

#include "MediaSupportHelper.h"

#include "core/DisplayText.h"

namespace {
const QString kNoValue = QStringLiteral("—");
}

bool GalleryPhoto::isVideo() const { return MediaSupportHelper::isVideo(mediaType, filePath); }

std::optional<QString> GalleryPhoto::durationText() const { return MediaSupportHelper::formatDuration(durationSec); }

std::optional<QString> GalleryPhoto::positionText() const {
  if (!latitude || !longitude) return std::nullopt;
  return displaytext::coordinate(*latitude, *longitude);
}

QString GalleryPhoto::pixelText() const {
  if (!width || !height || *width < 1 || *height < 1) return kNoValue;
  return QStringLiteral("%1 × %2").arg(*width).arg(*height);
}

QString GalleryPhoto::fileSizeText() const { return displaytext::megabytes(fileSize.value_or(0)); }

QString GalleryPhoto::captureText() const {
  if (captureTime && !captureTime->isEmpty() && !captureTime->contains(QStringLiteral("未知"))) {
    return *captureTime;
  }
  return QStringLiteral("时间未知");
}
