/*
 * Paints one registry symbol, centred in a fixed-size button, over an optional filled circle and
 * fainter when disabled.
 */
#include "SymbolGlyph.h"

#include "design/Appearance.h"
#include "design/SymbolRegistry.h"

#include <QPainter>

SymbolGlyph::SymbolGlyph(const QString& symbol, qreal side, DynamicColor color, QWidget* parent)
    : QAbstractButton(parent), symbol_(symbol), side_(side), color_(color) {
  setFocusPolicy(Qt::NoFocus);
  setFixedSize(sizeHint());
}

void SymbolGlyph::setColor(DynamicColor color) {
  color_ = color;
  update();
}

void SymbolGlyph::setCircle(DynamicColor fill, int frame) {
  circle_ = fill;
  frame_ = frame;
  setFixedSize(sizeHint());
  update();
}

QSize SymbolGlyph::sizeHint() const {
  // The wider of the frame and the rounded-up side plus 2: a side of 11.5 gives 14, or 26 with a
  // frame of 26.
  const int side = std::max(frame_, int(std::ceil(side_)) + 2);
  return {side, side};
}

void SymbolGlyph::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const bool dark = Appearance::shared().isDark();
  if (circle_) {
    p.setPen(Qt::NoPen);
    p.setBrush(circle_->resolve(dark));
    p.drawEllipse(QRectF(rect()));
  }
  QColor color = color_.resolve(dark);
  if (!isEnabled()) color.setAlphaF(color.alphaF() * 0.4f);
  // QRect::center() names a whole pixel; the added half moves the point to that pixel's middle.
  const QRectF glyph(QPointF(rect().center()) - QPointF(side_ / 2, side_ / 2) + QPointF(0.5, 0.5), QSizeF(side_, side_));
  SymbolRegistry::paint(p, glyph, symbol_, color);
}
