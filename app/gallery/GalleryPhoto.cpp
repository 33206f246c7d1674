#include "GalleryPhoto.h"

#include "MediaSupportHelper.h"

#include "core/UiLocale.h"

namespace {
const QString kNoValue = QStringLiteral("—");
}

bool GalleryPhoto::isVideo() const { return MediaSupportHelper::isVideo(mediaType, filePath); }

std::optional<QString> GalleryPhoto::durationText() const { return MediaSupportHelper::formatDuration(durationSec); }

QString GalleryPhoto::pixelText() const {
  if (!width || !height || *width < 1 || *height < 1) return kNoValue;
  return QStringLiteral("%1 × %2").arg(*width).arg(*height);
}

QString GalleryPhoto::fileSizeText() const {
  if (!fileSize || *fileSize < 1) return kNoValue;
  const double megabytes = static_cast<double>(*fileSize) / 1048576.0;
  if (megabytes < 1024) return UiLocale::fixed(megabytes, 1) + QStringLiteral(" MB");
  return UiLocale::fixed(megabytes / 1024, 1) + QStringLiteral(" GB");
}

QString GalleryPhoto::captureText() const {
  if (captureTime && !captureTime->isEmpty() && !captureTime->contains(QStringLiteral("未知"))) return *captureTime;
  return QStringLiteral("时间未知");
}
