/*
 * Keeps an annotation's title, subtitle and coordinate in step with the photo it holds.
 */
#include "PhotoPointAnnotation.h"

PhotoPointAnnotation::PhotoPointAnnotation(const MapPhotoPoint& photo)
    : Annotation({photo.latitude, photo.longitude}, photo.fileName, photo.dateLabel()), photo_(photo) {
  // Photo annotations share this one identifier, so they fall into the same clustering group.
  setClusteringIdentifier(kClusteringIdentifier);
}

void PhotoPointAnnotation::setPhoto(const MapPhotoPoint& photo) {
  photo_ = photo;
  setTitle(photo.fileName);
  setSubtitle(photo.dateLabel());
  const mapcanvas::Coordinate c = coordinate();
  if (c.latitude != photo.latitude || c.longitude != photo.longitude) setCoordinate({photo.latitude, photo.longitude});
}
