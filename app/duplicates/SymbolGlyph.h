#pragma once

#include "design/DynamicColor.h"

#include <QAbstractButton>

// One system symbol at a given size and colour as a plain button (reveal, close). It takes no
// keyboard focus. A symbol that only decorates is a DSSymbolView.
class SymbolGlyph : public QAbstractButton {
  Q_OBJECT
 public:
  SymbolGlyph(const QString& symbol, qreal side, DynamicColor color, QWidget* parent = nullptr);

  void setColor(DynamicColor color);
  // A filled circle behind the symbol (the sheet's close button), `frame` points wide.
  void setCircle(DynamicColor fill, int frame);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString symbol_;
  qreal side_;
  DynamicColor color_;
  std::optional<DynamicColor> circle_;
  int frame_ = 0;
};
