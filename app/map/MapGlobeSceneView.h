#pragma once

#include "mapcanvas/GlobeRenderer.h"

#include <QWidget>

// A lit earth turned so that a place faces the viewer, zooming in on it as `progress` goes from
// 0 (the whole globe) to 0.3 and beyond (the closest view). Transparent around the globe, so it
// can lie over other content. Every globe shares the program's earth picture; until that is
// loaded the globe shows the sea's colour, and it redraws when the picture arrives.
class MapGlobeSceneView : public QWidget {
  Q_OBJECT
 public:
  explicit MapGlobeSceneView(QWidget* parent = nullptr);

  // Turns the globe only when the coordinate's four-decimal key changed; the field of view always
  // follows the progress.
  void update(double latitude, double longitude, double progress);

  mapcanvas::GlobeOrientation orientation() const { return orientation_; }
  QString orientationKey() const { return orientationKey_; }
  double fieldOfView() const { return view_.fieldOfView; }
  bool hasTexture() const { return renderer_.hasTexture(); }
  // The frame as drawn now, at the widget's size in device pixels.
  QImage frame();

 signals:
  void textureArrived();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  mapcanvas::GlobeRenderer renderer_;
  mapcanvas::GlobeRenderer::View view_;
  mapcanvas::GlobeOrientation orientation_;
  QString orientationKey_;
};
