#pragma once

#include "vision/MapRegionTheme.h"

#include <QImage>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

// Paints a plain map snapshot as a watercolour in a regional theme, by day or by night: smooths
// it, sorts every pixel into land, water, park, road or ink, measures how far each lies from
// water, land and park, repaints it from the theme's palette with paper grain and slow waves,
// inks coasts and road edges, and scatters small wave and tree marks. Synchronous and slow:
// callers run it off the GUI thread.
class WatercolorMapStylizer {
 public:
  enum PixelClass : std::uint8_t { Land = 0, Water = 1, Park = 2, Road = 3, Ink = 4 };

  struct Classification {
    PixelClass pixelClass = Land;
    float luminance = 0.9f;
    float ink = 0;
  };

  // The painting, of the snapshot's size and device pixel ratio; the snapshot itself when it
  // is null or a side is below 33 pixels (then nothing is cached). With a key, the painting is
  // kept (eight at most) under key#theme#night and handed out again for the same request.
  static QImage stylize(const QImage& snapshot, MapRegionTheme theme, bool isNightMode,
                        const std::optional<QString>& cacheKey = std::nullopt);

  // What a snapshot pixel counts as (channels as bytes).
  static Classification classify(int red, int green, int blue);
  // The grid step of the marks for a snapshot of w × h pixels.
  static int markGridStep(int width, int height);
  // The four glaze tints of land (T0 … T3), channels 0 … 1.
  static std::array<MapPaintColor, 4> regionalGlazeTints(MapRegionTheme theme, bool isNightMode);

  // Every stage after the smoothing, on pixels already smoothed: what stylize() paints.
  static QImage paint(const QImage& smoothed, MapRegionTheme theme, bool isNightMode);
};
