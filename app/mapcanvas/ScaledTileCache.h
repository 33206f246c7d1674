#pragma once

#include "mapcanvas/TileLayer.h"

#include <QHash>
#include <QImage>

namespace mapcanvas {

// Tiles smooth-scaled to the size they take on screen, kept while the zoom stays: a map panned at
// a zoom between two tile levels then blits tiles instead of filtering every pixel of the view each
// frame. While the zoom itself moves, pieces are drawn unfiltered and nothing is kept. Each frame
// scales what a few milliseconds allow and draws the rest directly (filtered when the map is still).
// It keeps at most about two screens of tiles.
class ScaledTileCache {
 public:
  // Draws a view's pieces; `zoom` is the view's, `zooming` that it changed since the last frame,
  // `still` that the map stands still (everything is scaled now).
  void draw(QPainter& painter, const std::vector<TileLayer::Piece>& pieces, double zoom, bool zooming, bool still);
  int count() const { return int(images_.size()); }
  qint64 bytes() const;

 private:
  struct Key {
    qint64 image;
    QRectF source;
    QSize size;
    friend bool operator==(const Key&, const Key&) = default;
    friend size_t qHash(const Key& k, size_t seed = 0) {
      return qHashMulti(seed, k.image, k.source.x(), k.source.y(), k.source.width(), k.size.width(), k.size.height());
    }
  };

  double zoom_ = -1;
  QHash<Key, QImage> images_;
};

}  // namespace mapcanvas
