#pragma once

#include "mapcanvas/PolylineRenderer.h"

#include <QColor>

// Draws a trip's arc: a thin translucent dashed amber line, or, for the selected trip, a thicker
// brighter dashed line over a soft amber glow with an amber dot where it starts and a green one
// where it ends. Draws only reading its state, so the map may draw it from any frame.
class GlowingFlightArcRenderer : public mapcanvas::PolylineRenderer {
 public:
  static const QColor& amberGlow();
  static const QColor& amberDot();
  static const QColor& emeraldDot();
  static const QColor& whiteHalo();

  GlowingFlightArcRenderer(std::shared_ptr<mapcanvas::PolylineOverlay> polyline, bool selected);

  bool isSelectedTrip() const { return selected_; }
  // Restyles and draws again.
  void setSelectedTrip(bool selected);

  void draw(QPainter& painter, const mapcanvas::RenderContext& context) const override;

 private:
  void applyStyle();
  bool selected_ = false;
};
