#pragma once

#include "mapcanvas/Overlay.h"
#include "mapcanvas/RenderContext.h"

#include <QPointer>

class QPainter;

namespace mapcanvas {

class MapView;

// Draws one overlay. The map asks its delegate for a renderer the first time it draws the overlay
// and keeps it while the overlay stays. Renderers only read while drawing.
class OverlayRenderer {
 public:
  explicit OverlayRenderer(OverlayPtr overlay);
  virtual ~OverlayRenderer();
  OverlayRenderer(const OverlayRenderer&) = delete;
  OverlayRenderer& operator=(const OverlayRenderer&) = delete;

  const OverlayPtr& overlay() const { return overlay_; }
  double alpha() const { return alpha_; }
  void setAlpha(double alpha);
  // Draws again at the next frame.
  void setNeedsDisplay();

  // Draws the overlay with the painter's opacity already set to alpha(). Draws nothing here.
  virtual void draw(QPainter& painter, const RenderContext& context) const;

 protected:
  MapView* mapView() const;

 private:
  friend class MapView;
  OverlayPtr overlay_;
  double alpha_ = 1;
  QPointer<MapView> map_;
};

}  // namespace mapcanvas
