#include "DSTextButton.h"

#include "design/DSFocusRing.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

DSTextButton::DSTextButton(const QString& text, const QFont& font, const DynamicColor& color, QWidget* parent)
    : QPushButton(text, parent), color_(color) {
  setFont(font);
  setFlat(true);
  // Reached with Tab, never taken by a click; Return stays with a dialog's default button.
  setFocusPolicy(Qt::TabFocus);
  setAutoDefault(false);
  DSFocusRing::setShape(this, 4);
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setAttribute(Qt::WA_TranslucentBackground);
}

void DSTextButton::setColor(const DynamicColor& color) {
  color_ = color;
  update();
}

QSize DSTextButton::sizeHint() const {
  const QFontMetricsF metrics(font());
  return {int(std::ceil(metrics.horizontalAdvance(text()))) + 4, int(std::ceil(metrics.height())) + 4};
}

void DSTextButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  QColor ink = color_.current();
  if (!isEnabled()) ink.setAlphaF(ink.alphaF() * 0.5);
  if (isDown()) ink.setAlphaF(ink.alphaF() * 0.6);
  p.setPen(ink);
  p.setFont(font());
  p.drawText(rect(), Qt::AlignCenter, text());
}
