#pragma once

#include <QSizeF>
#include <QString>

#include <array>
#include <optional>

// The poster's shapes; every position on a poster is measured in its canvas.
enum class MapPosterAspect { Landscape16x10, Portrait3x4, Square1x1 };

namespace MapPosterAspects {

inline constexpr std::array<MapPosterAspect, 3> kAll{MapPosterAspect::Landscape16x10, MapPosterAspect::Portrait3x4,
                                                     MapPosterAspect::Square1x1};

QString rawValue(MapPosterAspect aspect);  // "landscape16x10", …
std::optional<MapPosterAspect> fromRawValue(const QString& raw);
QString title(MapPosterAspect aspect);   // "16:10 宽幅", …
QSizeF canvasSize(MapPosterAspect aspect);  // points; the wide one is 960 × 620
double previewScale(MapPosterAspect aspect);

}  // namespace MapPosterAspects
