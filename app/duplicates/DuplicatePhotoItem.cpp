#include "DuplicatePhotoItem.h"

#include "DuplicateStoragePolicy.h"

namespace {

QString lastComponent(const QString& path) {
  QString trimmed = path;
  while (trimmed.size() > 1 && trimmed.endsWith(QLatin1Char('/'))) trimmed.chop(1);
  const qsizetype slash = trimmed.lastIndexOf(QLatin1Char('/'));
  return slash < 0 ? trimmed : trimmed.mid(slash + 1);
}

QString withoutLastComponent(const QString& path) {
  QString trimmed = path;
  while (trimmed.size() > 1 && trimmed.endsWith(QLatin1Char('/'))) trimmed.chop(1);
  const qsizetype slash = trimmed.lastIndexOf(QLatin1Char('/'));
  if (slash < 0) return QString();
  return slash == 0 ? QStringLiteral("/") : trimmed.left(slash);
}

}  // namespace

QString DuplicatePhotoItem::displayName() const {
  if (fileName && !fileName->isEmpty()) return *fileName;
  return lastComponent(filePath);
}

QString DuplicatePhotoItem::folderLabel() const { return lastComponent(withoutLastComponent(filePath)); }

QString DuplicatePhotoItem::locationLabel() const {
  return DuplicateStoragePolicy::sourceLabel(filePath) + QStringLiteral(" · ") + folderLabel();
}

QString DuplicatePhotoItem::pixelText() const {
  if (!width || !height || *width <= 0 || *height <= 0) return QStringLiteral("—");
  return QStringLiteral("%1 × %2").arg(*width).arg(*height);
}

QString DuplicatePhotoItem::sizeText() const {
  if (!fileSize || *fileSize <= 0) return QStringLiteral("—");
  const double bytes = static_cast<double>(*fileSize);
  if (*fileSize < 1048576) return QString::asprintf("%.0f KB", bytes / 1024.0);
  return QString::asprintf("%.1f MB", bytes / 1048576.0);
}
