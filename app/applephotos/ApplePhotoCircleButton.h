#pragma once

#include "design/DynamicColor.h"

#include <QPushButton>

// A small round button holding one symbol (the sheets' close and the banner's dismiss).
class ApplePhotoCircleButton : public QPushButton {
  Q_OBJECT
 public:
  ApplePhotoCircleButton(qreal side, qreal symbolSide, const DynamicColor& fill, QWidget* parent = nullptr,
                         const QString& symbol = QStringLiteral("xmark"));

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  qreal symbolSide_;
  DynamicColor fill_;
  QString symbol_;
};
