#pragma once

#include <QColor>
#include <QFont>
#include <QPointF>
#include <QRectF>
#include <QString>

class QPainter;

// Small drawing steps the painted cull views share: capsules, chips, symbols and text.
namespace cullpaint {

// The width of a text in a font, in logical pixels.
qreal textWidth(const QFont& font, const QString& text);
// A capsule (or rounded rectangle) filled, and optionally stroked inside its edge.
void capsule(QPainter& p, const QRectF& rect, const QColor& fill, const QColor& stroke = {}, qreal strokeWidth = 0);
void rounded(QPainter& p, const QRectF& rect, qreal radius, const QColor& fill, const QColor& stroke = {},
             qreal strokeWidth = 0);
// A text drawn vertically centred in `rect`, aligned as asked, elided to fit.
void text(QPainter& p, const QRectF& rect, const QString& text, const QFont& font, const QColor& color,
          Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter, Qt::TextElideMode elide = Qt::ElideRight);
// A symbol of `side` centred on `centre`.
void symbol(QPainter& p, const QPointF& centre, qreal side, const QString& name, const QColor& color);

// A chip: optional symbol, then text, on a capsule of the given height. Returns its width.
struct Chip {
  QString text;
  QFont font;
  QColor ink;
  QColor fill;
  qreal height = 16;
  qreal padding = 5;
  QString symbol;       // none when empty
  qreal symbolSide = 8;
  qreal spacing = 3;
  QColor stroke;        // none when invalid
  qreal strokeWidth = 0;
};
qreal chipWidth(const Chip& chip);
// Draws the chip with its left edge at x, centred on y; returns its width.
qreal chip(QPainter& p, qreal x, qreal centreY, const Chip& chip);

}  // namespace cullpaint
