#pragma once

#include "MapStageCover.h"

#include <QVariantAnimation>

// A dark curtain over the map stage with a small spinner and "地图正在显影": it covers the map
// while the first tiles of a view are drawn and is drawn away when the map is ready. Clicks go
// through it; at opacity 0 it is hidden.
class MapStageCurtain : public MapStageCover {
  Q_OBJECT
 public:
  explicit MapStageCurtain(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void opacityApplied() override;

 private:
  QVariantAnimation spin_;
};
