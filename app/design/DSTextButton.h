#pragma once

#include "design/DynamicColor.h"

#include <QPushButton>

// A plain button: its title alone, no capsule or border, in a design colour resolved at each
// paint; it dims while pressed and when disabled. It takes no keyboard focus.
class DSTextButton : public QPushButton {
  Q_OBJECT
 public:
  DSTextButton(const QString& text, const QFont& font, const DynamicColor& color, QWidget* parent = nullptr);

  void setColor(const DynamicColor& color);
  const DynamicColor& color() const { return color_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  DynamicColor color_;
};
