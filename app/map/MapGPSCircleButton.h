#pragma once

#include "MapGPSPalette.h"
#include "design/DS.h"

#include <QAbstractButton>

// A round symbol button of the GPS studio: the panel's reload and close, the quick look's
// close and its previous and next. Takes no keyboard focus; its accessible name is its help.
class MapGPSCircleButton : public QAbstractButton {
  Q_OBJECT
 public:
  struct Look {
    qreal diameter = 28;
    qreal symbolSide = 11;
    DynamicColor ink = DS::System::secondaryLabel;
    DynamicColor fill = MapGPSPalette::primary(0.055f);
    DynamicColor disabledFill = MapGPSPalette::primary(0.055f);
  };
  MapGPSCircleButton(QString symbol, Look look, QWidget* parent = nullptr);

  QString symbol() const { return symbol_; }
  void setHelp(const QString& help);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString symbol_;
  Look look_;
};
