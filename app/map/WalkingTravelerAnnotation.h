#pragma once

#include "mapcanvas/Annotation.h"

// The traveller of route playback on the map: where it stands, which way it faces and how far
// through its stride it is.
class WalkingTravelerAnnotation : public mapcanvas::Annotation {
  Q_OBJECT
 public:
  explicit WalkingTravelerAnnotation(mapcanvas::Coordinate coordinate);
  ~WalkingTravelerAnnotation() override;

  bool facingLeft = false;
  double stepPhase = 0;  // radians
};
