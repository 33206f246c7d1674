#pragma once

#include "design/DynamicColor.h"

#include <QWidget>

// A system symbol as a widget: a square of `side` in a design colour, resolved at every paint
// so it follows the appearance. It takes no clicks.
class DSSymbolView : public QWidget {
  Q_OBJECT
 public:
  DSSymbolView(const QString& symbol, qreal side, const DynamicColor& tone, QWidget* parent = nullptr);

  void setSymbol(const QString& symbol);
  void setTone(const DynamicColor& tone);
  const QString& symbol() const { return symbol_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString symbol_;
  DynamicColor tone_;
};
