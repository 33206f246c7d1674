/*
 * A coloured text label that can shorten its text to the width it is given. Without an elide mode
 * QLabel does the sizing and painting; with one, the label gives up its claim to width and draws a
 * single elided line itself.
 */
#include "ToneLabel.h"

#include "design/DSInk.h"

#include <QPainter>

ToneLabel::ToneLabel(const QString& text, const QFont& font, const DynamicColor& color, QWidget* parent)
    : QLabel(text, parent), color_(color) {
  setFont(font);
  applyTone();
}

void ToneLabel::setTone(const DynamicColor& color) {
  color_ = color;
  applyTone();
}

void ToneLabel::applyTone() { DSInk::set(this, color_); }

void ToneLabel::setElideMode(Qt::TextElideMode mode) {
  elide_ = mode;
  // Ignored lets a layout go below the text's full width; together with the zero minimum width
  // below, this is what makes eliding happen.
  setSizePolicy(mode == Qt::ElideNone ? QSizePolicy::Preferred : QSizePolicy::Ignored, sizePolicy().verticalPolicy());
  updateGeometry();
  update();
}

QString ToneLabel::shownText() const {
  if (elide_ == Qt::ElideNone) return text();
  return fontMetrics().elidedText(text(), elide_, contentsRect().width());
}

QSize ToneLabel::minimumSizeHint() const {
  if (elide_ == Qt::ElideNone) return QLabel::minimumSizeHint();
  return QSize(0, QLabel::minimumSizeHint().height());
}

void ToneLabel::paintEvent(QPaintEvent* event) {
  if (elide_ == Qt::ElideNone) {
    QLabel::paintEvent(event);
    return;
  }
  QPainter p(this);
  p.setFont(font());
  p.setPen(palette().color(QPalette::WindowText));
  p.drawText(contentsRect(), static_cast<int>(alignment()) | Qt::TextSingleLine, shownText());
}
