#pragma once

#include "MapGpsIndexProgress.h"

#include <optional>

// The library's map counters and the progress of the service's two map jobs.
struct MapStats {
  qint64 totalPhotos = 0;
  qint64 geotagged = 0;
  qint64 pending = 0;  // photos whose position has not been read yet
  std::optional<qint64> aiPending;  // photos waiting for the map's AI reading
  std::optional<MapGpsIndexProgress> gpsIndex;
  std::optional<MapGpsIndexProgress> mapAi;

  // Before anything was loaded: all counts 0, aiPending present and 0.
  static MapStats empty() { return MapStats{0, 0, 0, 0, std::nullopt, std::nullopt}; }

  bool isAIEnriching() const { return mapAi && mapAi->running; }
  // aiPending when sent, else what the AI job has left (never below 0).
  qint64 aiRemaining() const;

  bool operator==(const MapStats&) const = default;

  template <class Fields>
  void fields(Fields& f) {
    f.required("totalPhotos", totalPhotos);
    f.required("geotagged", geotagged);
    f.required("pending", pending);
    f.optional("aiPending", aiPending);
    f.optional("gpsIndex", gpsIndex);
    f.optional("mapAi", mapAi);
  }
};
