/*
 * Derives the next map snapshot from the current one, keeping the built days and trips when a
 * reload brings equal points.
 */
#include "MapPhotoSnapshot.h"

#include "MapDayBuilder.h"
#include "MapRouteBuilder.h"

const MapPhotoSnapshot& MapPhotoSnapshot::empty() {
  static const MapPhotoSnapshot snapshot{{}, {}, {}, MapTripArchive::empty(), QUuid::createUuid()};
  return snapshot;
}

MapPhotoSnapshot MapPhotoSnapshot::updating(std::vector<MapPhotoPoint> newPoints, MapTripArchive newArchive) const {
  bool same = newPoints.size() == points.size();
  // The size comparison comes first and keeps newPoints[i] in range.
  for (size_t i = 0; same && i < points.size(); ++i) same = points[i].hasSameContent(newPoints[i]);
  if (same) {
    MapPhotoSnapshot kept = *this;
    kept.archive = std::move(newArchive);
    return kept;
  }
  MapPhotoSnapshot rebuilt;
  rebuilt.days = MapDayBuilder::days(newPoints);
  rebuilt.trips = MapRouteBuilder::trips(newPoints);
  // Moved only after the builders have read newPoints.
  rebuilt.points = std::move(newPoints);
  rebuilt.archive = std::move(newArchive);
  rebuilt.indexRevision = QUuid::createUuid();
  return rebuilt;
}
