#pragma once

#include "mapcanvas/OverlayRenderer.h"

#include <QColor>
#include <QPen>
#include <QPolygonF>
#include <QVector>

namespace mapcanvas {

// A renderer that fills and strokes its overlay's outline, with line styles in screen pixels.
// Lines are cut to the visible area first; dashes keep their phase along the whole line.
class PathRenderer : public OverlayRenderer {
 public:
  using OverlayRenderer::OverlayRenderer;

  QColor strokeColor() const { return strokeColor_; }
  void setStrokeColor(const QColor& color);
  QColor fillColor() const { return fillColor_; }
  void setFillColor(const QColor& color);
  double lineWidth() const { return lineWidth_; }
  void setLineWidth(double width);
  Qt::PenCapStyle lineCap() const { return lineCap_; }
  void setLineCap(Qt::PenCapStyle cap);
  Qt::PenJoinStyle lineJoin() const { return lineJoin_; }
  void setLineJoin(Qt::PenJoinStyle join);
  // Dash and gap lengths in pixels; empty for a solid line.
  QVector<qreal> lineDashPattern() const { return lineDashPattern_; }
  void setLineDashPattern(const QVector<qreal>& pattern);
  double lineDashPhase() const { return lineDashPhase_; }
  void setLineDashPhase(double phase);

  // Fills (closed outlines only), then strokes.
  void draw(QPainter& painter, const RenderContext& context) const override;

  // The outline in view pixels, not yet cut; for a closed outline the first point is not repeated.
  virtual QPolygonF screenOutline(const RenderContext& context) const = 0;
  virtual bool isClosed() const { return false; }
  // The pen of the renderer's line style.
  QPen strokePen() const;
  // Strokes an outline cut to the context's clip rectangle, dashes continuing across the cuts.
  void strokeOutline(QPainter& painter, const RenderContext& context, const QPolygonF& outline, QPen pen) const;
  void fillOutline(QPainter& painter, const RenderContext& context, const QPolygonF& outline) const;

 private:
  QColor strokeColor_{0, 0, 0, 0};
  QColor fillColor_{0, 0, 0, 0};
  double lineWidth_ = 1;
  Qt::PenCapStyle lineCap_ = Qt::RoundCap;
  Qt::PenJoinStyle lineJoin_ = Qt::RoundJoin;
  QVector<qreal> lineDashPattern_;
  double lineDashPhase_ = 0;
};

}  // namespace mapcanvas
