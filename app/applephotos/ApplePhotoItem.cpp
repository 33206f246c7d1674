/*
 * Derives display texts, grouping keys and the import candidate from the fields of one photo
 * record. Everything is computed anew on each call and the record is never changed. Absent or
 * unusable values turn into placeholder texts or an empty optional, so callers need no checks of
 * their own. The folder functions all start from folderPath(), and isRAWFile() decides for both
 * the candidate and the pixel text.
 */
#include "ApplePhotoItem.h"

#include "gallery/MediaSupportHelper.h"

#include <QDateTime>

const QSet<QString>& ApplePhotoItem::rawExtensions() {
  static const QSet<QString> extensions{"raw", "rw2", "nef", "nrw", "arw", "cr2", "cr3", "dng",
                                        "orf", "raf", "pef", "srw", "3fr", "iiq", "x3f", "mrw",
                                        "erf", "srf", "dcr", "k25", "kdc", "mef", "fff", "mos"};
  return extensions;
}

// Cutting the name off first keeps a dot in a folder from counting: "/a.raw/photo" has no
// extension, while "/x/IMG.1.NEF" gives "nef" and matches.
bool ApplePhotoItem::hasRAWExtension(const QString& fileNameOrPath) {
  const QString name = fileNameOrPath.section(QLatin1Char('/'), -1);
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  return dot >= 0 && rawExtensions().contains(name.mid(dot + 1).toLower());
}

// The flag can only add to what the extension says: a ".nef" file with isRaw 0 still counts as
// RAW.
bool ApplePhotoItem::isRAWFile() const { return isRaw == 1 || hasRAWExtension(filePath); }

bool ApplePhotoItem::isVideo() const { return MediaSupportHelper::isVideo(mediaType, filePath); }

std::optional<QString> ApplePhotoItem::mediaBadgeText() const {
  return MediaSupportHelper::badgeText(mediaType, filePath, durationSec, livePhotoPairPath);
}

// The folder is not part of the key, so copies with the same name and size in different folders
// share one. Lower-casing makes names that differ only in case equal.
QString ApplePhotoItem::photoIndexKey() const {
  return QStringLiteral("%1|%2|%3").arg(fileName.toLower()).arg(width.value_or(0)).arg(height.value_or(0));
}

// The values are matched by position, so their order must follow the candidate's. It receives the
// resolved RAW answer, not the optional flag.
ApplePhotoImportCandidate ApplePhotoItem::asImportCandidate() const {
  return {filePath, fileName, fileSize, width, height, isRAWFile(), mediaType, durationSec, contentIdentifier, livePhotoPairPath};
}

// For a RAW file a shorter side of 320 counts as unknown and 321 is shown; other files need only
// be at least 1 × 1.
QString ApplePhotoItem::pixelText() const {
  if (!width || !height || *width < 1 || *height < 1) return QStringLiteral("尺寸未知");
  // A RAW that reports only its embedded preview's size says nothing about the photo.
  if (isRAWFile() && std::min(*width, *height) < 321) return QStringLiteral("尺寸未知");
  return QStringLiteral("%1 × %2").arg(*width).arg(*height);
}

QString ApplePhotoItem::sizeText() const {
  if (!fileSize || *fileSize < 1) return QStringLiteral("—");
  // Units are binary: 1,610,612,736 bytes are 1536 MB, which is past 1024 and prints as "1.5 GB".
  const double mb = static_cast<double>(*fileSize) / 1048576.0;
  return mb < 1024 ? QString::asprintf("%.0f MB", mb) : QString::asprintf("%.1f GB", mb / 1024.0);
}

QString ApplePhotoItem::timeText() const {
  if (!captureTime || captureTime->isEmpty()) return QStringLiteral("时间未知");
  // Keeps the date part and accepts colons as separators: "2023:07:14 10:20:30" becomes
  // "2023-07-14".
  return captureTime->left(10).replace(QLatin1Char(':'), QLatin1Char('-'));
}

QString ApplePhotoItem::sourceText() const {
  return sourceVolume && !sourceVolume->isEmpty() ? *sourceVolume : QStringLiteral("本地");
}

// A file directly under the root gives "/" because cutting at the slash would leave nothing; a
// path without a slash gives an empty string.
QString ApplePhotoItem::folderPath() const {
  const qsizetype slash = filePath.lastIndexOf(QLatin1Char('/'));
  if (slash < 0) return {};
  return slash == 0 ? QStringLiteral("/") : filePath.left(slash);
}

QString ApplePhotoItem::folderName() const {
  const QString leaf = folderPath().section(QLatin1Char('/'), -1);
  return leaf.isEmpty() ? QStringLiteral("根目录") : leaf;
}

// A leaf under three characters or in the generic set says too little alone:
// "/Volumes/SD/DCIM/a.jpg" gives "SD/DCIM", while "/Volumes/SD/Trip/a.jpg" gives "Trip".
QString ApplePhotoItem::folderDisplayName() const {
  static const QSet<QString> generic{"photos", "pictures", "images", "dcim", "照片", "图片"};
  const QString folder = folderPath();
  const QString leaf = folder.section(QLatin1Char('/'), -1);
  if (leaf.isEmpty()) return QStringLiteral("根目录");
  if (leaf.size() >= 3 && !generic.contains(leaf.toLower())) return leaf;
  // Empty for a folder right under the root, such as "/DCIM", which then shows its leaf alone.
  const QString parent = folder.section(QLatin1Char('/'), -2, -2);
  return parent.isEmpty() ? leaf : parent + QLatin1Char('/') + leaf;
}

// Tries the capture month, the capture time and the file time in that order; a text shorter than
// seven characters is passed over for the next source.
std::optional<QString> ApplePhotoItem::monthKey() const {
  // Brings the separators to one form: "2023:07:14" and "2023/07" both become "2023-07".
  const auto month = [](const QString& text) {
    return text.left(7).replace(QLatin1Char(':'), QLatin1Char('-')).replace(QLatin1Char('/'), QLatin1Char('-'));
  };
  if (captureMonth && captureMonth->size() >= 7) return month(*captureMonth);
  if (captureTime && captureTime->size() >= 7) return month(*captureTime);
  if (!mtime || *mtime <= 0) return std::nullopt;
  // The month is taken in local time, so 20:00 UTC on 31 July falls into August at UTC+8.
  const QDate date = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(*mtime * 1000.0)).toLocalTime().date();
  if (!date.isValid()) return std::nullopt;
  return QString::asprintf("%04d-%02d", date.year(), date.month());
}
