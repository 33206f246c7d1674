#pragma once

#include <QWidget>

#include <functional>

// Over the map and under its controls: the paper layer (a faint grain laid over the whole map)
// and the stage's rounded edge, a hairline drawn inside it. Clicks go through. The stage itself
// is clipped to the same shape with clipToShape().
class MapStageBorder : public QWidget {
  Q_OBJECT
 public:
  static constexpr double kRadius = 20;
  // The paper's strength by appearance.
  static constexpr double kPaperDark = 0.05;
  static constexpr double kPaperLight = 0.065;
  // The paper is the hand-drawn studio's, a module above the map: the program hands its painter in.
  using PaperPainter = std::function<void(QPainter& painter, const QRectF& area, bool isDark, double intensity)>;
  static void setPaperPainter(PaperPainter painter);
  static bool hasPaperPainter();

  explicit MapStageBorder(QWidget* stage);

  // Clips the stage to its rounded rectangle and lays the border over it; again after a resize.
  void clipToShape();

 protected:
  void paintEvent(QPaintEvent* event) override;
};
