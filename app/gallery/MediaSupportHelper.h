#pragma once

#include <QSet>
#include <QString>

#include <optional>

// Media helpers shared by the gallery records and views.
class MediaSupportHelper {
 public:
  static const QSet<QString>& videoExtensions();  // "mov", "mp4", "m4v"

  static bool isVideo(const std::optional<QString>& mediaType, const QString& filePath);
  // A paired-video path that is present and not blank; whether the file exists is not asked.
  static bool hasLivePhotoPair(const std::optional<QString>& pairedVideoPath);
  // "0:01", "1:05", "59:59", "1:00:00"; absent for absent, non-finite or non-positive durations.
  static std::optional<QString> formatDuration(std::optional<double> seconds);
  // "▶ 1:05" (or "▶ 视频") for videos, "实况" for a still with a live-photo pair, else absent.
  static std::optional<QString> badgeText(const std::optional<QString>& mediaType, const QString& filePath,
                                          std::optional<double> durationSec,
                                          const std::optional<QString>& livePhotoPairPath);
  // The size of the file at the path; none for a missing or empty path and for any file
  // system failure. Reads the file system.
  static std::optional<qint64> pairedFileSizeBytes(const std::optional<QString>& path);
};
