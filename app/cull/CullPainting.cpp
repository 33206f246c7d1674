/*
 * Draws the shared shapes, texts and symbols, building the larger ones from the smaller. A chip is
 * measured by chipWidth(), then painted as a capsule with a symbol and text on top, and a capsule
 * is a rounded rectangle. Painter state changed here is saved and restored, so callers keep their
 * own pen, font and hints.
 */
#include "CullPainting.h"

#include "design/DSSurface.h"
#include "design/SymbolRegistry.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace cullpaint {

qreal textWidth(const QFont& font, const QString& text) { return QFontMetricsF(font).horizontalAdvance(text); }

void rounded(QPainter& p, const QRectF& rect, qreal radius, const QColor& fill, const QColor& stroke, qreal strokeWidth) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  path.addRoundedRect(rect, radius, radius);
  // A default QColor is invalid yet not transparent, so alpha alone would not catch it.
  if (fill.isValid() && fill.alpha() > 0) p.fillPath(path, fill);
  if (stroke.isValid() && strokeWidth > 0) DSSurface::strokeInside(p, rect, radius, stroke, strokeWidth);
  p.restore();
}

void capsule(QPainter& p, const QRectF& rect, const QColor& fill, const QColor& stroke, qreal strokeWidth) {
  // Half the shorter side makes the ends full half circles: 40 by 16 gives a radius of 8.
  rounded(p, rect, std::min(rect.width(), rect.height()) / 2, fill, stroke, strokeWidth);
}

void text(QPainter& p, const QRectF& rect, const QString& value, const QFont& font, const QColor& color,
          Qt::Alignment align, Qt::TextElideMode elide) {
  p.save();
  p.setFont(font);
  p.setPen(color);
  // The half pixel of slack keeps rounding from eliding a text whose rectangle is exactly its own
  // width.
  const QString shown = QFontMetricsF(font).elidedText(value, elide, std::max<qreal>(rect.width(), 0) + 0.5);
  p.drawText(rect, static_cast<int>(align), shown);
  p.restore();
}

void symbol(QPainter& p, const QPointF& centre, qreal side, const QString& name, const QColor& color) {
  SymbolRegistry::paint(p, QRectF(centre.x() - side / 2, centre.y() - side / 2, side, side), name, color);
}

qreal chipWidth(const Chip& c) {
  qreal w = textWidth(c.font, c.text) + 2 * c.padding;
  if (!c.symbol.isEmpty()) w += c.symbolSide + (c.text.isEmpty() ? 0 : c.spacing);
  // Text 20.3 wide with padding 5, symbol 8 and spacing 3 makes 41.3, rounded up to 42 so the text
  // is not cut short.
  return std::ceil(w);
}

qreal chip(QPainter& p, qreal x, qreal centreY, const Chip& c) {
  const qreal w = chipWidth(c);
  const QRectF r(x, centreY - c.height / 2, w, c.height);
  capsule(p, r, c.fill, c.stroke, c.strokeWidth);
  qreal cx = x + c.padding;
  if (!c.symbol.isEmpty()) {
    symbol(p, QPointF(cx + c.symbolSide / 2, centreY), c.symbolSide, c.symbol, c.ink);
    cx += c.symbolSide + c.spacing;
  }
  // The rectangle runs to the chip's edge, right padding included.
  if (!c.text.isEmpty()) text(p, QRectF(cx, r.top(), r.right() - cx, r.height()), c.text, c.font, c.ink);
  return w;
}

}  // namespace cullpaint
