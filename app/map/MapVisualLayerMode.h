#pragma once

#include <QString>

#include <array>
#include <optional>

// What the photo map draws over the base map: the trips' arcs, a heat glow of the photos, or both
// (the glow under the arcs).
enum class MapVisualLayerMode { routes, heatmap, both };

namespace MapVisualLayer {

inline constexpr std::array<MapVisualLayerMode, 3> allCases{MapVisualLayerMode::routes, MapVisualLayerMode::heatmap,
                                                            MapVisualLayerMode::both};
// "routes", "heatmap", "both".
QString rawValue(MapVisualLayerMode mode);
// Exactly one of the three raw values; anything else gives none.
std::optional<MapVisualLayerMode> fromRawValue(const QString& raw);
// "航线", "热力", "双层".
QString title(MapVisualLayerMode mode);
// The design system's icon name.
QString icon(MapVisualLayerMode mode);
inline bool drawsArcs(MapVisualLayerMode mode) { return mode != MapVisualLayerMode::heatmap; }
inline bool drawsHeatmap(MapVisualLayerMode mode) { return mode != MapVisualLayerMode::routes; }

}  // namespace MapVisualLayer
