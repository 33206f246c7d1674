#include "GlowingFlightArcRenderer.h"

#include <QPainter>

#include <cmath>

using namespace mapcanvas;

const QColor& GlowingFlightArcRenderer::amberGlow() {
  static const QColor c = QColor::fromRgbF(0.945f, 0.545f, 0.245f, 0.28f);
  return c;
}
const QColor& GlowingFlightArcRenderer::amberDot() {
  static const QColor c = QColor::fromRgbF(0.945f, 0.545f, 0.245f, 1.0f);
  return c;
}
const QColor& GlowingFlightArcRenderer::emeraldDot() {
  static const QColor c = QColor::fromRgbF(0.204f, 0.827f, 0.502f, 1.0f);
  return c;
}
const QColor& GlowingFlightArcRenderer::whiteHalo() {
  static const QColor c = QColor::fromRgbF(1, 1, 1, 0.92f);
  return c;
}

GlowingFlightArcRenderer::GlowingFlightArcRenderer(std::shared_ptr<PolylineOverlay> polyline, bool selected)
    : PolylineRenderer(std::move(polyline)), selected_(selected) {
  applyStyle();
}

void GlowingFlightArcRenderer::setSelectedTrip(bool selected) {
  selected_ = selected;
  applyStyle();
  setNeedsDisplay();
}

void GlowingFlightArcRenderer::applyStyle() {
  setStrokeColor(QColor::fromRgbF(0.945f, 0.545f, 0.245f, selected_ ? 0.96f : 0.48f));
  setLineWidth(selected_ ? 3.4 : 1.8);
  setLineDashPattern(selected_ ? QVector<qreal>{11, 8} : QVector<qreal>{6, 6});
  setLineCap(Qt::RoundCap);
  setLineJoin(Qt::RoundJoin);
}

void GlowingFlightArcRenderer::draw(QPainter& painter, const RenderContext& context) const {
  const double zoomScale = context.zoomScale();
  if (!(zoomScale > 0) || !std::isfinite(zoomScale)) return;
  if (!selected_) {
    PolylineRenderer::draw(painter, context);
    return;
  }
  // Sizes in map points as the look is defined, drawn in pixels (× zoomScale).
  const double road = roadWidthAtZoomScale(zoomScale);
  const QPolygonF outline = screenOutline(context);
  if (outline.size() >= 2) {
    const double glowWidth = std::max(lineWidth() / zoomScale * 2.8, road * 0.42) * zoomScale;
    strokeOutline(painter, context, outline, QPen(amberGlow(), glowWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  }
  PolylineRenderer::draw(painter, context);
  if (polyline().pointCount() < 2) return;
  double r = std::min(std::max(6 / zoomScale, road * 0.28), 2'000'000.0);
  if (!(r > 0) || !std::isfinite(r)) return;
  r *= zoomScale;
  auto dot = [&](QPointF at, const QColor& color) {
    if (!std::isfinite(at.x()) || !std::isfinite(at.y())) return;
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(whiteHalo());
    painter.drawEllipse(at, 1.45 * r, 1.45 * r);
    painter.setBrush(color);
    painter.drawEllipse(at, r, r);
    painter.restore();
  };
  dot(context.toScreen(polyline().points().front()), amberDot());
  dot(context.toScreen(polyline().points().back()), emeraldDot());
}
