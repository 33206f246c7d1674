#pragma once

#include <QColor>
#include <QPixmap>
#include <QRectF>
#include <QString>

class QPainter;

// The symbols the views ask for by their system symbol names, drawn from bundled SVG icons
// in one colour. A name without an icon draws a placeholder and is logged once.
class SymbolRegistry {
 public:
  static bool contains(const QString& name);
  // ":/design/icons/…svg", or empty for an unknown name.
  static QString resourcePath(const QString& name);
  // The symbol as a square of `side` logical pixels in `color`, cached.
  static QPixmap pixmap(const QString& name, qreal side, const QColor& color, qreal devicePixelRatio = 1.0);
  // Draws the symbol as the largest square centred in `rect`.
  static void paint(QPainter& painter, const QRectF& rect, const QString& name, const QColor& color);
};
