#pragma once

#include "MapStageCover.h"

#include <QImage>
#include <QString>

// A still picture of the map laid over the live map stage while the live map is not yet drawn
// where it is going: filled to the stage with its aspect kept, clipped to the stage's rounded
// shape. With no picture or at opacity 0 it is hidden. It keeps its place in the stacking order,
// under the map's floating controls.
class MapStageStill : public MapStageCover {
  Q_OBJECT
 public:
  explicit MapStageStill(const QString& name, QWidget* parent = nullptr);

  const QImage& image() const { return image_; }
  bool hasImage() const { return !image_.isNull(); }
  // Setting none also stops a fade and hides the layer. `credit`: the tile server's, whose tiles
  // the picture was drawn from, shown in its corner as the live map shows it.
  void setImage(QImage image, QString credit = {});
  const QString& credit() const { return credit_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void opacityApplied() override;

 private:
  QImage image_;
  QString credit_;
};
