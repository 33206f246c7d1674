#pragma once

#include "design/DynamicColor.h"

#include <QLabel>

// A label whose text colour is a design colour, re-resolved when the appearance changes.
class ToneLabel : public QLabel {
  Q_OBJECT
 public:
  ToneLabel(const QString& text, const QFont& font, const DynamicColor& color, QWidget* parent = nullptr);
  void setTone(const DynamicColor& color);

 private:
  void applyTone();
  DynamicColor color_;
};
