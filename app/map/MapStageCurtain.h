#pragma once

#include <QVariantAnimation>
#include <QWidget>

// A dark curtain over the map stage with a small spinner and "地图正在显影": it covers the map
// while the first tiles of a view are drawn and is drawn away when the map is ready. Clicks go
// through it; at opacity 0 it is hidden.
class MapStageCurtain : public QWidget {
  Q_OBJECT
 public:
  explicit MapStageCurtain(QWidget* parent = nullptr);

  double opacity() const { return opacity_; }
  // At once, stopping a fade under way.
  void setOpacity(double opacity);
  // To `opacity` over `ms` milliseconds, easing out.
  void fadeTo(double opacity, int ms);
  bool isFading() const { return fade_.state() == QAbstractAnimation::Running; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void apply(double opacity);

  double opacity_ = 0;
  QVariantAnimation fade_;
  QVariantAnimation spin_;
};
