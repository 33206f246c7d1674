#pragma once

#include "mapcanvas/OverlayRenderer.h"
#include "mapcanvas/Viewport.h"

#include <QImage>

#include <vector>

class QPainter;

namespace mapcanvas {

// The overlays of one level, drawn into a picture of the view and a margin around it at one zoom
// and kept: a pan blits it until the view reaches past its margin, a zoom in motion shows it
// enlarged or shrunk (within √2 either way), and only then is it drawn again. A still map is always
// drawn exact, at its own zoom. Main thread only; one picture of about 2.25 views.
class OverlayLayer {
 public:
  struct Item {
    const OverlayRenderer* renderer;
    MapRect bounds;  // the overlay's bounding map rect
  };

  // The overlays or their look changed: the picture is drawn again.
  void invalidate() { ++version_; }
  void draw(QPainter& painter, const Viewport& viewport, qreal devicePixelRatio, const std::vector<Item>& items,
            bool still);
  // Bytes of the kept picture.
  qint64 bytes() const { return picture_.image.sizeInBytes(); }

 private:
  struct Picture {
    double zoom = -1;
    quint64 version = 0;
    qreal devicePixelRatio = 0;
    MapRect area;
    QImage image;  // null when nothing reaches the area
    bool valid() const { return zoom >= 0; }
  };

  void render(const Viewport& viewport, qreal dpr, const std::vector<Item>& items);

  quint64 version_ = 1;
  Picture picture_;
};

}  // namespace mapcanvas
