/*
 * Resolves colours for the current appearance and draws symbols, single text lines and pills with
 * the caller's painter. pill() builds on withAlpha() and text(); both drawing calls leave the
 * painter with a changed font and pen.
 */
#include "HistoryPaint.h"

#include "design/Appearance.h"
#include "design/SymbolRegistry.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

namespace HistoryPaint {

QColor color(const DynamicColor& color) { return color.resolve(Appearance::shared().isDark()); }

QColor withAlpha(QColor color, qreal alpha) {
  // Scales the existing alpha instead of replacing it: 0.5 with a factor of 0.08 becomes 0.04.
  color.setAlphaF(color.alphaF() * alpha);
  return color;
}

void symbol(QPainter& painter, const QRectF& rect, const QString& name, const QColor& color) {
  SymbolRegistry::paint(painter, rect, name, color);
}

qreal textWidth(const QString& text, const QFont& font) { return QFontMetricsF(font).horizontalAdvance(text); }

qreal text(QPainter& painter, QPointF origin, const QString& text, const QFont& font, const QColor& color, qreal width,
           Qt::TextElideMode elide) {
  const QFontMetricsF metrics(font);
  const QString shown = metrics.elidedText(text, elide, std::max<qreal>(0, width));
  painter.setFont(font);
  painter.setPen(color);
  // Centres the span from ascent to descent on origin.y(): an ascent of 12 and a descent of 4 put
  // the baseline 4 below it.
  const qreal baseline = origin.y() + (metrics.ascent() - metrics.descent()) / 2;
  painter.drawText(QPointF(origin.x(), baseline), shown);
  return metrics.horizontalAdvance(shown);
}

QRectF pill(QPainter& painter, qreal x, qreal centreY, const QString& label, const QFont& font, const QColor& color,
            bool alignRight, qreal padX, qreal padY) {
  const QFontMetricsF metrics(font);
  const qreal w = metrics.horizontalAdvance(label) + padX * 2;
  const qreal h = metrics.height() + padY * 2;
  const QRectF r(alignRight ? x - w : x, centreY - h / 2, w, h);
  QPainterPath path;
  path.addRoundedRect(r, h / 2, h / 2);
  painter.fillPath(path, withAlpha(color, 0.14));
  // w includes the padding, so with positive padding the label has room to spare and is not
  // elided.
  text(painter, QPointF(r.left() + padX, centreY), label, font, color, w);
  return r;
}

}  // namespace HistoryPaint
