/*
 * Fills and strokes an outline that a subclass supplies in screen coordinates. Each setter stores
 * its value and asks for a redraw; draw() fetches the outline, fills it if it is closed, then
 * strokes it, so the line lies over the fill. Both steps clip first, which keeps far-off points of
 * a deeply zoomed shape away from the painter.
 */
#include "PathRenderer.h"

#include "mapcanvas/Clip.h"
#include "mapcanvas/LineStroker.h"

#include <QPainter>

#include <algorithm>

namespace mapcanvas {

void PathRenderer::setStrokeColor(const QColor& color) {
  strokeColor_ = color;
  setNeedsDisplay();
}

void PathRenderer::setFillColor(const QColor& color) {
  fillColor_ = color;
  setNeedsDisplay();
}

void PathRenderer::setLineWidth(double width) {
  // A negative width becomes 0, which draw() takes as no stroke.
  lineWidth_ = std::max(width, 0.0);
  setNeedsDisplay();
}

void PathRenderer::setLineCap(Qt::PenCapStyle cap) {
  lineCap_ = cap;
  setNeedsDisplay();
}

void PathRenderer::setLineJoin(Qt::PenJoinStyle join) {
  lineJoin_ = join;
  setNeedsDisplay();
}

void PathRenderer::setLineDashPattern(const QVector<qreal>& pattern) {
  lineDashPattern_ = pattern;
  setNeedsDisplay();
}

void PathRenderer::setLineDashPhase(double phase) {
  lineDashPhase_ = phase;
  setNeedsDisplay();
}

QPen PathRenderer::strokePen() const {
  QPen pen(strokeColor_, lineWidth_, Qt::SolidLine, lineCap_, lineJoin_);
  // Qt measures dashes in pen widths.
  if (!lineDashPattern_.isEmpty() && lineWidth_ > 0) {
    QVector<qreal> pattern;
    for (qreal length : lineDashPattern_) pattern.append(std::max(length, 0.01) / lineWidth_);
    // Qt wants dashes and gaps in pairs, so an odd pattern is repeated once: {2, 1, 1} becomes {2,
    // 1, 1, 2, 1, 1}.
    if (pattern.size() % 2) pattern += pattern;
    pen.setDashPattern(pattern);
  }
  return pen;
}

void PathRenderer::draw(QPainter& painter, const RenderContext& context) const {
  const QPolygonF outline = screenOutline(context);
  if (outline.size() < 2) return;
  if (isClosed() && fillColor_.alpha() > 0) fillOutline(painter, context, outline);
  if (strokeColor_.alpha() > 0 && lineWidth_ > 0) strokeOutline(painter, context, outline, strokePen());
}

void PathRenderer::fillOutline(QPainter& painter, const RenderContext& context, const QPolygonF& outline) const {
  const QPolygonF clipped = Clip::polygon(outline, context.clipRect);
  if (clipped.size() < 3) return;
  painter.setPen(Qt::NoPen);
  painter.setBrush(fillColor_);
  painter.drawPolygon(clipped);
}

void PathRenderer::strokeOutline(QPainter& painter, const RenderContext& context, const QPolygonF& outline,
                                 QPen pen) const {
  QPolygonF line = outline;
  // Adds the closing edge, which the outline itself leaves out.
  if (isClosed()) line.append(outline.front());
  // The clip is widened so that the cut ends and their caps fall outside the visible area: a pen
  // of 4 gives 10 pixels on each side.
  const double margin = pen.widthF() * 2 + 2;
  const QRectF clip = context.clipRect.adjusted(-margin, -margin, margin, margin);
  for (const Clip::Run& run : Clip::polyline(line, clip)) {
    // Clipping can split the line into several runs. Adding each run's start length to the phase
    // carries the dashes on as if the line were whole; otherwise they would restart at every cut
    // and crawl as the map pans.
    LineStroker::stroke(painter, run.points, pen, lineDashPhase_ + run.startLength);
  }
}

}  // namespace mapcanvas
