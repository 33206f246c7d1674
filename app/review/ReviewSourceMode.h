#pragma once

#include <QString>

#include <array>
#include <optional>

// Where the review deck draws its photos from: the reachable local library, or the system
// photo library.
enum class ReviewSourceMode { local, applePhotos };

namespace ReviewSourceModes {
inline constexpr std::array<ReviewSourceMode, 2> allCases{ReviewSourceMode::local, ReviewSourceMode::applePhotos};
inline QString rawValue(ReviewSourceMode mode) {
  return mode == ReviewSourceMode::applePhotos ? QStringLiteral("applePhotos") : QStringLiteral("local");
}
inline std::optional<ReviewSourceMode> fromRawValue(const QString& raw) {
  if (raw == QLatin1String("local")) return ReviewSourceMode::local;
  if (raw == QLatin1String("applePhotos")) return ReviewSourceMode::applePhotos;
  return std::nullopt;
}
// Any text that names no source counts as the local library.
inline ReviewSourceMode parse(const QString& raw) { return fromRawValue(raw).value_or(ReviewSourceMode::local); }
inline QString shortTitle(ReviewSourceMode mode) {
  return mode == ReviewSourceMode::applePhotos ? QStringLiteral("系统相册") : QStringLiteral("本地");
}
}  // namespace ReviewSourceModes
