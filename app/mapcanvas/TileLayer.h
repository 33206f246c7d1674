#pragma once

#include "mapcanvas/TileCache.h"
#include "mapcanvas/Viewport.h"

#include <QImage>
#include <QRectF>
#include <QRegion>
#include <QString>

#include <optional>
#include <vector>

class QPainter;

namespace mapcanvas {

// The base map of a view: which tiles it needs and how they are drawn. A missing tile is stood in
// for by an enlarged part of a held ancestor, or by its held children, so zooming never shows holes
// where something coarser or finer is at hand. A cache with a fallback (a tile server's, over the
// offline world) draws the fallback's tiles wherever its own are missing or failed.
class TileLayer {
 public:
  struct Coverage {
    int needed = 0;
    int missing = 0;  // neither held nor failed: still loading
    int failed = 0;
    // Not held, their last request failed: the failed ones and those being asked for again.
    int failing = 0;
    QString error;    // of the first failing tile, a failed one first
  };

  // The tile level drawn at a zoom: the nearest whole level within the provider's range.
  static int levelFor(double zoom, int maximumZoom);
  // Device pixels per logical pixel of the tiles a screen of this ratio gets: 1 or 2.
  static int tileScaleFor(qreal devicePixelRatio);
  // The tiles covering a view, nearest its middle first.
  static std::vector<TileKey> needed(const Viewport& viewport, int scale, bool dark, int maximumZoom);
  // The fallback tiles that stand in for the view's missing ones; empty without a fallback.
  static std::vector<TileKey> fallbackNeeded(const Viewport& viewport, TileCache& cache, int scale, bool dark);
  // What the cache holds of them.
  static Coverage coverage(const Viewport& viewport, TileCache& cache, int scale, bool dark);
  // One image to draw: a tile, or part of a held ancestor or a held child standing in for one.
  struct Piece {
    QRectF target;
    QImage image;
    QRectF source;  // null for the whole image
  };
  // Where a view shows no tile of the cache's own because its request failed (and no coarser
  // tile of its own stands in): the fallback shows there. Screen rectangles.
  static QRegion failingArea(const Viewport& viewport, TileCache& cache, int scale, bool dark);
  // Where the offline world's city names go over a view of which `coverage` is what the cache
  // holds: nowhere (none; a tile server's tiles carry their own), everywhere (an empty region), or
  // only where the server's tiles failed and the offline map shows.
  static std::optional<QRegion> offlineNamesArea(const Viewport& viewport, TileCache& cache, int scale, bool dark,
                                                 const Coverage& coverage);
  // What to draw for a view on a device of this pixel ratio; edges fall on whole device pixels.
  static std::vector<Piece> pieces(const Viewport& viewport, TileCache& cache, int scale, bool dark, qreal dpr);
  // Draws pieces (any thread); `smooth` filters enlarged ones.
  static void drawPieces(QPainter& painter, const std::vector<Piece>& pieces, bool smooth);
};

}  // namespace mapcanvas
