/*
 * Paints a round symbol button whose size and colours come from its Look. The diameter fixes the
 * widget size, and enabled and pressed state pick the fill at paint time.
 */
#include "MapGPSCircleButton.h"

#include "design/SymbolRegistry.h"

#include <QPainter>

#include <cmath>

MapGPSCircleButton::MapGPSCircleButton(QString symbol, Look look, QWidget* parent)
    : QAbstractButton(parent), symbol_(std::move(symbol)), look_(look) {
  setFocusPolicy(Qt::NoFocus);
  setCursor(Qt::PointingHandCursor);
  const int side = int(std::ceil(look_.diameter));
  setFixedSize(side, side);
}

void MapGPSCircleButton::setHelp(const QString& help) {
  setToolTip(help);
  setAccessibleName(help);
}

QSize MapGPSCircleButton::sizeHint() const {
  const int side = int(std::ceil(look_.diameter));
  return {side, side};
}

void MapGPSCircleButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF circle(0, 0, look_.diameter, look_.diameter);
  p.setPen(Qt::NoPen);
  QColor fill = (isEnabled() ? look_.fill : look_.disabledFill).current();
  // While pressed, the fill's alpha is multiplied by 1.8, so 0.055 becomes 0.099; the cap at 1
  // keeps setAlphaF within its range.
  if (isDown()) fill.setAlphaF(std::min<float>(1, fill.alphaF() * 1.8f));
  p.setBrush(fill);
  p.drawEllipse(circle);
  const qreal s = look_.symbolSide;
  SymbolRegistry::paint(p, QRectF(circle.center().x() - s / 2, circle.center().y() - s / 2, s, s), symbol_,
                        look_.ink.current());
}
