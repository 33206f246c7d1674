/*
 * Works out from an entry's stored values whether it is a video, whether it has a paired clip, how
 * its length is written and which badge it gets. badgeText builds on the other three, and none of
 * them touches the disk; pairedFileSizeBytes does. Missing input gives false or an absent result,
 * not an error.
 */
#include "MediaSupportHelper.h"

#include <QFileInfo>

#include <cmath>
#include <cstdio>

const QSet<QString>& MediaSupportHelper::videoExtensions() {
  static const QSet<QString> extensions{QStringLiteral("mov"), QStringLiteral("mp4"), QStringLiteral("m4v")};
  return extensions;
}

bool MediaSupportHelper::isVideo(const std::optional<QString>& mediaType, const QString& filePath) {
  // "video" in any letter case decides at once; any other type still falls through to the
  // extension.
  if (mediaType && mediaType->toLower() == QLatin1String("video")) return true;
  // The extension is what follows the last dot of the last path component.
  const QString name = filePath.section(QLatin1Char('/'), -1);
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  if (dot < 0) return false;
  // For "/a/clip.MOV" the dot is at 4 and "mov" is looked up.
  return videoExtensions().contains(name.mid(dot + 1).toLower());
}

bool MediaSupportHelper::hasLivePhotoPair(const std::optional<QString>& pairedVideoPath) {
  return pairedVideoPath && !pairedVideoPath->trimmed().isEmpty();
}

std::optional<QString> MediaSupportHelper::formatDuration(std::optional<double> seconds) {
  if (!seconds || !std::isfinite(*seconds) || *seconds <= 0) return std::nullopt;
  const double rounded = std::round(*seconds);  // halves away from zero
  // Keeps the cast below defined, since a long long ends near 9.22e18.
  if (rounded >= 9.2e18) return std::nullopt;
  // A length of 0.3 rounds to 0 and is raised to 1, giving "0:01".
  const long long s = std::max(1LL, static_cast<long long>(rounded));
  char text[64];
  // The rounded value is tested, so 3599.5 becomes 3600 and takes the hour form "1:00:00".
  if (s < 3600) {
    std::snprintf(text, sizeof text, "%lld:%02lld", s / 60, s % 60);
  } else {
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", s / 3600, (s % 3600) / 60, s % 60);
  }
  return QString::fromLatin1(text);
}

std::optional<QString> MediaSupportHelper::badgeText(const std::optional<QString>& mediaType, const QString& filePath,
                                                     std::optional<double> durationSec,
                                                     const std::optional<QString>& livePhotoPairPath) {
  // Tested first, so a video that also has a pair path gets the video badge.
  if (isVideo(mediaType, filePath)) {
    return QStringLiteral("▶ ") + formatDuration(durationSec).value_or(QStringLiteral("视频"));
  }
  if (hasLivePhotoPair(livePhotoPairPath)) return QStringLiteral("实况");
  return std::nullopt;
}

std::optional<qint64> MediaSupportHelper::pairedFileSizeBytes(const std::optional<QString>& path) {
  if (!path || path->isEmpty()) return std::nullopt;
  const QFileInfo info(*path);
  // A folder counts as absent, while an empty file gives 0.
  if (!info.exists() || !info.isFile()) return std::nullopt;
  return info.size();
}
