#include "BurstFrameItem.h"

#include <QFileInfo>

#include <cmath>

QString BurstFrameItem::displayName() const {
  if (fileName && !fileName->isEmpty()) return *fileName;
  return QFileInfo(filePath).fileName();
}

std::optional<QString> BurstFrameItem::scoreText() const {
  if (!totalCullingScore || !(*totalCullingScore > 0)) return std::nullopt;
  // Scores beyond what an integer holds are shown at its limit rather than wrapped.
  constexpr double kLimit = 9.2e18;
  const double score = std::min(*totalCullingScore, kLimit);
  return QString::number(std::llround(score)) + QStringLiteral(" 分");
}

QString BurstFrameItem::sizeText() const {
  if (!fileSize || *fileSize < 1) return QStringLiteral("—");
  const double bytes = double(*fileSize);
  if (*fileSize >= 1048576) return QString::asprintf("%.1f MB", bytes / 1048576.0);
  return QString::asprintf("%.0f KB", bytes / 1024.0);
}

GalleryStack BurstFrameItem::asGalleryStack() const {
  GalleryStack stack;
  stack.stackId = filePath;
  stack.displayPhoto.filePath = filePath;
  stack.displayPhoto.fileName = displayName();
  stack.displayPhoto.fileSize = fileSize;
  stack.displayPhoto.width = width;
  stack.displayPhoto.height = height;
  stack.displayPhoto.captureTime = captureTime;
  stack.displayPhoto.cameraModel = cameraModel;
  stack.hasRaw = false;
  stack.camera = cameraModel;
  return stack;
}
