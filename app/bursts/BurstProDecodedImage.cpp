/*
 * Builds the resolution badge; a preview and an original differ only in the prefix before
 * width×height.
 */
#include "BurstProDecodedImage.h"

QString BurstProDecodedImage::resolutionBadgeText() const {
  const QString prefix = isOriginalFullResolution ? QStringLiteral("原片 1:1 · ") : QStringLiteral("预览 100% · ");
  return prefix + QString::number(pixelWidth) + QChar(0x00D7) + QString::number(pixelHeight);
}
