#pragma once

#include "MapPhotoPoint.h"

#include "mapcanvas/Annotation.h"

// One photo's pin on the map. Its identity is the photo's file path; setting a photo that moved
// moves the pin.
class PhotoPointAnnotation : public mapcanvas::Annotation {
  Q_OBJECT
 public:
  static inline const QString kClusteringIdentifier = QStringLiteral("orvane-photo");

  explicit PhotoPointAnnotation(const MapPhotoPoint& photo);

  const MapPhotoPoint& photo() const { return photo_; }
  // Takes the photo's text; moves the pin only when its position differs.
  void setPhoto(const MapPhotoPoint& photo);

 private:
  MapPhotoPoint photo_;
};
