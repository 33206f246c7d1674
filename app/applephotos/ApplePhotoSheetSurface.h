#pragma once

#include "design/DynamicColor.h"

#include <QWidget>

// A rounded surface the sheets lay their tiles, notices and rows on: a fill and an inner
// border in design colours, resolved at every paint.
class ApplePhotoSheetSurface : public QWidget {
  Q_OBJECT
 public:
  ApplePhotoSheetSurface(const DynamicColor& fill, const DynamicColor& border, qreal radius, qreal borderWidth,
                         QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  DynamicColor fill_;
  DynamicColor border_;
  qreal radius_;
  qreal borderWidth_;
};
