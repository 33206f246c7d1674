#include "design/DSSymbolView.h"

#include "design/Appearance.h"
#include "design/SymbolRegistry.h"

#include <QPainter>

#include <cmath>

DSSymbolView::DSSymbolView(const QString& symbol, qreal side, const DynamicColor& tone, QWidget* parent)
    : QWidget(parent), symbol_(symbol), tone_(tone) {
  const int pixels = static_cast<int>(std::ceil(side));
  setFixedSize(pixels, pixels);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  connect(&Appearance::shared(), &Appearance::changed, this, qOverload<>(&QWidget::update));
}

void DSSymbolView::setSymbol(const QString& symbol) {
  if (symbol_ == symbol) return;
  symbol_ = symbol;
  update();
}

void DSSymbolView::setTone(const DynamicColor& tone) {
  tone_ = tone;
  update();
}

void DSSymbolView::paintEvent(QPaintEvent*) {
  if (symbol_.isEmpty()) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  SymbolRegistry::paint(painter, QRectF(rect()), symbol_, tone_.current());
}
