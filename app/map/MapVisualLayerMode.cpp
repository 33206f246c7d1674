/*
 * Maps each layer mode to its raw value, its title and its icon name, and a raw value back to its
 * mode. The switches have no default branch, so a compiler can warn when a new mode is not
 * handled; a value outside the enum gives an empty string.
 */
#include "MapVisualLayerMode.h"

namespace MapVisualLayer {

QString rawValue(MapVisualLayerMode mode) {
  switch (mode) {
    case MapVisualLayerMode::routes: return QStringLiteral("routes");
    case MapVisualLayerMode::heatmap: return QStringLiteral("heatmap");
    case MapVisualLayerMode::both: return QStringLiteral("both");
  }
  return {};
}

std::optional<MapVisualLayerMode> fromRawValue(const QString& raw) {
  // Searches by comparing with rawValue(), so both directions share one spelling. A new mode must
  // also be added to allCases to be found here. The comparison is case-sensitive: "Routes" gives
  // none.
  for (MapVisualLayerMode mode : allCases) {
    if (rawValue(mode) == raw) return mode;
  }
  return std::nullopt;
}

QString title(MapVisualLayerMode mode) {
  switch (mode) {
    case MapVisualLayerMode::routes: return QStringLiteral("航线");
    case MapVisualLayerMode::heatmap: return QStringLiteral("热力");
    case MapVisualLayerMode::both: return QStringLiteral("双层");
  }
  return {};
}

QString icon(MapVisualLayerMode mode) {
  switch (mode) {
    case MapVisualLayerMode::routes: return QStringLiteral("point.topleft.down.to.point.bottomright.curvepath");
    case MapVisualLayerMode::heatmap: return QStringLiteral("flame.fill");
    case MapVisualLayerMode::both: return QStringLiteral("square.stack.3d.up.fill");
  }
  return {};
}

}  // namespace MapVisualLayer
