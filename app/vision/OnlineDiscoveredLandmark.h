#pragma once

#include "HandDrawnLandmarkKind.h"
#include "MapCoordinate.h"

#include <QString>

// A landmark found online around a map: its name as the source spells it, a short caption,
// where it is, the pictogram it gets and which source found it.
struct OnlineDiscoveredLandmark {
  QString name;
  QString subtitle;  // "Wiki 实景地标", "OSM 地标", or the locality or "热门地标" of a local search
  double latitude = 0;
  double longitude = 0;
  HandDrawnLandmarkKind kind = HandDrawnLandmarkKind::StationDome;
  QString source;  // "Wikipedia", "OpenStreetMap" or "Nominatim"; the studio shows it as the badge

  // name-<lat × 1000>-<lon × 1000>, both truncated toward zero: "Tower-500--250".
  QString id() const;
  MapCoordinate coordinate() const { return {latitude, longitude}; }

  bool operator==(const OnlineDiscoveredLandmark&) const = default;
};
