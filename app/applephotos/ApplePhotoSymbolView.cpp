/*
 * Paints one registry symbol across a small square widget.
 */
#include "ApplePhotoSymbolView.h"

#include "design/SymbolRegistry.h"

#include <QPainter>

ApplePhotoSymbolView::ApplePhotoSymbolView(const QString& symbol, qreal side, const DynamicColor& color, QWidget* parent)
    : QWidget(parent), symbol_(symbol), color_(color) {
  // Rounded up so that a fractional side is not cut: 10.5 gives 11 by 11.
  setFixedSize(static_cast<int>(std::ceil(side)), static_cast<int>(std::ceil(side)));
  // Clicks go through to the widget beneath the icon.
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ApplePhotoSymbolView::setSymbol(const QString& symbol, const DynamicColor& color) {
  symbol_ = symbol;
  color_ = color;
  // The size stays as constructed, so a repaint is enough.
  update();
}

void ApplePhotoSymbolView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  SymbolRegistry::paint(p, QRectF(rect()), symbol_, color_.current());
}
