#pragma once

#include "IllustratedMapPainter.h"

#include <QHash>
#include <QPixmap>
#include <QPointF>
#include <QWidget>

#include <functional>
#include <optional>

class StudioWalkerController;

// The poster on screen, at the aspect's preview scale: draws the sheet's poster state and takes
// hover, taps, drags, the wheel and trackpad. Clicks are mapped back through the stage's camera
// (zoom, pan and the 3D tilt) before they are tested against pins and landmarks, so what is under
// the pointer on the tilted map is what gets it. The view writes only the bindings it is given.
class IllustratedCityMemoryMapView : public QWidget {
  Q_OBJECT
 public:
  IllustratedCityMemoryMapView(PosterScene& scene, StudioWalkerController& walker, QWidget* parent = nullptr);

  // Asks the sheet to walk the figure to a place and open its popover there.
  std::function<void(QPointF point, InteractiveLandmarkPopoverData popover)> onWalkToPoint;
  // A binding changed here (camera, popover, night mode).
  std::function<void()> onChanged;
  // The reduce-motion setting.
  std::function<bool()> reduceMotion;

  void setInteractive(bool interactive);
  // The scene changed: everything is drawn again (a step of the figure alone redraws only it).
  void invalidate();
  bool isInteractive() const { return interactive_; }
  // Follows the scene's aspect.
  void refreshGeometry();
  // The aspect's preview scale, or less where the poster would not fit the room it is given.
  double previewScale() const;
  // The room the poster may take on its stage; none: no bound.
  void setRoom(QSizeF room);

  // What is under a point of the widget: a stop's or landmark's id.
  std::optional<QString> itemAt(QPointF widgetPoint);
  std::optional<QString> hoveredID() const { return hovered_; }
  // Canvas point ↔ widget point, through the preview scale and the stage's camera.
  QPointF widgetPointForStagePoint(QPointF canvasPoint);

  // The spring of the popover card's next entrance or exit: a walk's card opens with (0.34, 0.8),
  // a stroll's with (0.36, 0.8); a tap beside the card closes it with (0.3, 0.82), its close
  // button with (0.3, 0.8).
  void setPopoverMotion(double response, double dampingFraction);
  std::pair<double, double> popoverMotion() const { return popoverMotion_; }
  bool isAnimatingPopover() const;
  // How far the selection lift, the day-to-night switch have come (for tests).
  double highlightAmount(const QString& id) const;
  double nightAmount() const;

  // Moves the camera there along a spring (at once with reduced motion).
  void animateCamera(IllustratedMapLayout::Camera target, double response, double dampingFraction, bool reduceMotion);
  bool isAnimatingCamera() const;

  // The gestures, also for tests.
  void tapAt(QPointF widgetPoint);
  void hoverAt(std::optional<QPointF> widgetPoint);
  void dragBy(QPointF widgetTranslation, bool ended);
  void magnify(double factorDelta);
  void panBy(QPointF delta);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  bool event(QEvent* event) override;

 private:
  QPointF canvasPoint(QPointF widgetPoint) const;
  void changed();
  void stopCameraAnimation();
  // The tilt shown now, springing towards the scene's 3D mode.
  double tilt();
  // The popover card drawn now and how far in it is, following the scene's selection.
  std::pair<std::optional<InteractiveLandmarkPopoverData>, double> popover();
  // The selected marker rises (and the one left settles) on its own spring.
  void followSelection();
  bool animated() const;

  PosterScene& scene_;
  StudioWalkerController& walker_;
  bool interactive_ = true;
  std::optional<QString> hovered_;
  std::optional<QPointF> pressAt_;
  bool dragging_ = false;
  QPointF dragStartOffset_;
  class DSSpringValue* cameraSpring_ = nullptr;
  class DSSpringValue* tiltSpring_;
  class DSSpringValue* popoverSpring_;
  std::optional<InteractiveLandmarkPopoverData> shownPopover_;
  QHash<QString, class DSSpringValue*> hoverSprings_;      // markers lifting or settling under the pointer
  QHash<QString, class DSSpringValue*> highlightSprings_;  // markers rising as selected, or settling
  std::optional<QString> highlightedID_;
  std::pair<double, double> popoverMotion_{0.34, 0.8};
  class DSSpringValue* nightSpring_;
  IllustratedMapLayout::Camera cameraFrom_;
  IllustratedMapLayout::Camera cameraTo_;
  QSizeF room_;
  QPixmap stageCache_;   // the stage under the figure, at the widget's size
  QPixmap chromeCache_;  // the chrome over it
};
