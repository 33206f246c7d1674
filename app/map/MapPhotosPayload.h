#pragma once

#include "MapGpsIndexProgress.h"
#include "MapPhotoPoint.h"
#include "MapStats.h"
#include "MapTripArchive.h"

#include <optional>
#include <vector>

// The reply of the located-photo list. One bad point or a malformed archive fails it whole.
struct MapPhotosPayload {
  std::vector<MapPhotoPoint> photos;  // in the order sent
  std::optional<qint64> count;
  std::optional<MapStats> stats;
  std::optional<MapGpsIndexProgress> gpsIndex;
  std::optional<MapGpsIndexProgress> mapAi;
  std::optional<MapTripArchive> archive;

  template <class Fields>
  void fields(Fields& f) {
    f.required("photos", photos);
    f.optional("count", count);
    f.optional("stats", stats);
    f.optional("gpsIndex", gpsIndex);
    f.optional("mapAi", mapAi);
    f.optional("archive", archive);
  }
};
