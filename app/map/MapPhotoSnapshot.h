#pragma once

#include "MapDay.h"
#include "MapPhotoPoint.h"
#include "MapTrip.h"
#include "MapTripArchive.h"

#include <QUuid>

#include <vector>

// Everything the map shows of the library at one moment. The revision changes exactly when
// the days and trips were rebuilt, so views keyed on it see no change for a reload that
// brought the same points.
struct MapPhotoSnapshot {
  std::vector<MapPhotoPoint> points;
  std::vector<MapDay> days;
  std::vector<MapTrip> trips;
  MapTripArchive archive = MapTripArchive::empty();
  QUuid indexRevision;

  // No points, days or trips, the empty archive and a revision drawn once per process.
  static const MapPhotoSnapshot& empty();

  // The same points with the same content in the same order keep the days, trips and
  // revision and take the archive; anything else rebuilds under a new revision.
  MapPhotoSnapshot updating(std::vector<MapPhotoPoint> newPoints, MapTripArchive newArchive) const;
};
