#pragma once

#include "design/DynamicColor.h"

#include <QWidget>

// A system symbol of a fixed size in a design colour, for the rows of the import banners and
// sheets; follows the appearance at every paint.
class ApplePhotoSymbolView : public QWidget {
  Q_OBJECT
 public:
  ApplePhotoSymbolView(const QString& symbol, qreal side, const DynamicColor& color, QWidget* parent = nullptr);
  void setSymbol(const QString& symbol, const DynamicColor& color);
  const QString& symbol() const { return symbol_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString symbol_;
  DynamicColor color_;
};
