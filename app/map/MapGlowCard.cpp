#include "MapGlowCard.h"

#include "design/DS.h"
#include "design/DSSurface.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

MapGlowCard::MapGlowCard(Look look, QWidget* parent) : QWidget(parent), look_(look) {}

void MapGlowCard::paint(QPainter& p, const QRectF& rect, const Look& look) {
  const QColor accent = DS::Color::accent.current();
  QColor from = accent, to = accent, stroke = accent;
  from.setAlphaF(float(look.topLeading));
  to.setAlphaF(float(look.bottomTrailing));
  stroke.setAlphaF(float(look.stroke));
  QLinearGradient wash(rect.topLeft(), rect.bottomRight());
  wash.setColorAt(0, from);
  wash.setColorAt(1, to);
  QPainterPath shape;
  shape.addRoundedRect(rect, look.radius, look.radius);
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.fillPath(shape, wash);
  DSSurface::strokeInside(p, rect, look.radius, stroke, look.strokeWidth);
  p.restore();
}

void MapGlowCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  paint(p, QRectF(rect()), look_);
}
