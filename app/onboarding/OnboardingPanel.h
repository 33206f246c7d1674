#pragma once

#include "design/DSSurface.h"
#include "design/DynamicColor.h"

#include <optional>

#include <QWidget>

// A rounded rectangle filled with a design colour and bordered inside its edge, or a design
// surface (a card), behind a layout of the guide's rows. The whole shape lies inside the
// widget, so it lines up with its neighbours.
class OnboardingPanel : public QWidget {
  Q_OBJECT
 public:
  OnboardingPanel(qreal radius, DynamicColor fill, DynamicColor border, qreal borderWidth, QWidget* parent = nullptr);
  explicit OnboardingPanel(const DSSurface& surface, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  qreal radius_;
  DynamicColor fill_;
  DynamicColor border_;
  qreal borderWidth_;
  std::optional<DSSurface> surface_;
};
