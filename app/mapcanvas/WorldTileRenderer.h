#pragma once

#include "mapcanvas/TileKey.h"
#include "mapcanvas/WorldData.h"

#include <QImage>

namespace mapcanvas {

// Draws one base-map tile from the offline world. Up to zoom 5 the Earth picture (daylight, or the
// city lights at night) tones land and sea, fading out by zoom 8, where the map turns to flat paper
// colours; land always comes from the coast outlines, so coasts stay sharp at any zoom. Borders,
// rivers and lakes follow with the zoom. Without world data it draws a plain sea with a graticule.
// Pure and thread-safe.
class WorldTileRenderer {
 public:
  static QImage render(const WorldData* world, const TileKey& key);
  // How much of the Earth picture shows at a zoom level, 0 to 1.
  static double pictureStrength(int zoom);
};

}  // namespace mapcanvas
