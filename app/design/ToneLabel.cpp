#include "ToneLabel.h"

#include "design/Appearance.h"

ToneLabel::ToneLabel(const QString& text, const QFont& font, const DynamicColor& color, QWidget* parent)
    : QLabel(text, parent), color_(color) {
  setFont(font);
  applyTone();
  connect(&Appearance::shared(), &Appearance::changed, this, &ToneLabel::applyTone);
}

void ToneLabel::setTone(const DynamicColor& color) {
  color_ = color;
  applyTone();
}

void ToneLabel::applyTone() {
  QPalette p = palette();
  p.setColor(QPalette::WindowText, color_.current());
  setPalette(p);
}
