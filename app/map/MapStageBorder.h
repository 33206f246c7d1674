#pragma once

#include <QWidget>

// The map stage's rounded edge: a hairline drawn inside it, over the map and under its controls.
// Clicks go through. The stage itself is clipped to the same shape with clipToShape().
class MapStageBorder : public QWidget {
  Q_OBJECT
 public:
  static constexpr double kRadius = 20;
  explicit MapStageBorder(QWidget* stage);

  // Clips the stage to its rounded rectangle and lays the border over it; again after a resize.
  void clipToShape();

 protected:
  void paintEvent(QPaintEvent* event) override;
};
