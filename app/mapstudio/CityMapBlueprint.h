#pragma once

#include "vision/HandDrawnLandmarkKind.h"
#include "vision/MapRegionStyleResolver.h"
#include "vision/MapRegionTheme.h"

#include "vision/MapCoordinate.h"

#include <QPointF>
#include <QString>

#include <optional>
#include <vector>

// A region of the map to snapshot: its centre and its span in degrees.
struct MapCoordinateRegion {
  MapCoordinate center;
  double latitudeDelta = 0;
  double longitudeDelta = 0;

  bool operator==(const MapCoordinateRegion&) const = default;
};

// One pin of a memory map: a stop of the day, or a whole day of a trip.
struct CityMapStopPin {
  QString id;  // the stop's id, or the day's when the pin stands for a day
  QString label;
  QString dateOrTime;  // "HH:mm", "MM.dd" or empty
  MapCoordinate coordinate;
  HandDrawnLandmarkKind landmark = HandDrawnLandmarkKind::StationDome;
  std::optional<QString> photoPath;
  qint64 photoCount = 0;
  // The label stands in for a name not known yet (a date or "行程点 n"): it is left out of the
  // title, and the pipeline may name the pin later. A real name with a "." stays a name.
  bool placeholderLabel = false;

  const QString& identifier() const { return id; }
};

// A well-known landmark of the region placed on the poster.
struct DiscoveredRegionalLandmark {
  QString id;
  QString name;
  QString subtitle;
  QString source;
  MapCoordinate coordinate;
  QPointF normalizedPoint;  // on the base map, as fractions of its width and height
  HandDrawnLandmarkKind kind = HandDrawnLandmarkKind::StationDome;
};

// What one memory map draws.
struct CityMapBlueprint {
  QString title;
  QString subtitle;
  QString coordBadge;
  MapRegionTheme regionTheme = MapRegionTheme::EditorialGlobal;
  ResolvedMapRegionStyle resolvedStyle;
  std::vector<CityMapStopPin> stops;
  std::vector<MapCoordinate> routeCoords;
  qint64 totalPhotos = 0;
  qint64 dayCount = 0;
  double distanceKm = 0;
  MapCoordinateRegion snapshotRegion;
};
