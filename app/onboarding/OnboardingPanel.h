#pragma once

#include "design/DynamicColor.h"

#include <QWidget>

// A rounded rectangle filled with a design colour and bordered inside its edge, behind a
// layout of the guide's rows (the folder row, the local-processing note).
class OnboardingPanel : public QWidget {
  Q_OBJECT
 public:
  OnboardingPanel(qreal radius, DynamicColor fill, DynamicColor border, qreal borderWidth, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  qreal radius_;
  DynamicColor fill_;
  DynamicColor border_;
  qreal borderWidth_;
};
