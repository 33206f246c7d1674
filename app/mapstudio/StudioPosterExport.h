#pragma once

#include "IllustratedMapPainter.h"

#include <QByteArray>
#include <QString>

#include <optional>

// The memory-map poster as a PNG at twice its canvas (1920 × 1240 for the wide one), drawn flat
// by the same painter as the preview, and written whole or not at all.
namespace StudioPosterExport {

inline constexpr double kScale = 2.0;
inline constexpr int kPNGQuality = 50;

// None when nothing could be drawn or encoded.
std::optional<QByteArray> renderPNG(const PosterScene& scene);
// "Orvane-手绘回忆地图-<place>.png", with "/" and ":" of the place turned into "-".
QString proposedFileName(const QString& activePlaceLabel);
// Through a temporary file renamed over the target; the system's error text on failure.
std::optional<QString> write(const QByteArray& png, const QString& path);

}  // namespace StudioPosterExport
