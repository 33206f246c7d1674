#pragma once

#include "mapcanvas/AnnotationView.h"

#include <QPainterPath>

class WalkingTravelerAnnotation;

namespace mapcanvas {
class MapView;
}

// The hiker of route playback, hand-drawn: an orange ground ring, a backpack, a stick figure with a
// walking stick and a yellow hat. The stride phase swings the legs and arms and bobs the body; the
// figure faces the way it walks. Always drawn above the pins.
class WalkingTravelerAnnotationView : public mapcanvas::AnnotationView {
 public:
  static inline const QString reuseID = QStringLiteral("WalkingTravelerPin");

  explicit WalkingTravelerAnnotationView(mapcanvas::AnnotationPtr annotation);
  ~WalkingTravelerAnnotationView() override;

  // A reused view of the map's queue, or a new one, showing the annotation's pose.
  static std::unique_ptr<mapcanvas::AnnotationView> dequeue(mapcanvas::MapView& map,
                                                           const std::shared_ptr<WalkingTravelerAnnotation>& annotation);
  void updatePose(double stepPhase, bool facingLeft);

  // The figure's shapes in the view's frame (46 × 54, feet at y = 43), for drawing and tests.
  struct Shapes {
    QPainterPath pack, figure, hat;
  };
  static Shapes shapesFor(double stepPhase, bool facingLeft);
  double stepPhase() const { return phase_; }
  bool facingLeft() const { return facingLeft_; }

 protected:
  void paint(QPainter& painter) const override;

 private:
  double phase_ = 0;
  bool facingLeft_ = false;
};
