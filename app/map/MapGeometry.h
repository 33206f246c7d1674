#pragma once

#include "vision/MapCoordinate.h"

#include <QPointF>

#include <vector>

struct MapPhotoPoint;

// The map's measures: the centre of a set of photos, the camera altitude that frames them,
// the place of a coordinate on the globe picture, and great-circle distances. Every
// distance and framing of the workspace comes from here, so they all agree.
namespace MapGeometry {

inline constexpr double kEarthDiameterKm = 12742.0;
inline constexpr double kDefaultPadding = 1.9;
inline constexpr double kOverviewPadding = 3.6;

// Mean latitude and mean longitude (no care for the 180° meridian); 20° N, 125° E for none.
MapCoordinate center(const std::vector<MapPhotoPoint>& points);
// Metres above the ground that frame the points with the padding, 1,200 m to 34,000,000 m;
// 30,000,000 m for none.
double altitude(const std::vector<MapPhotoPoint>& points, double padding = kDefaultPadding);
double overviewAltitude(const std::vector<MapPhotoPoint>& points);
// The point of a globe picture centred on 20° N, 100° E (x right, y down, both 0…1, kept
// within 0.16…0.84); the far side is not told apart from the near side.
QPointF globeAnchor(const MapCoordinate& coordinate);
// Haversine on a sphere of 6,371 km radius.
double distanceKm(const MapCoordinate& a, const MapCoordinate& b);
// The point a fraction f of the way from a to b, degree by degree, the longitude the short way
// round: across the 180° meridian, not through the far side of the Earth.
MapCoordinate between(const MapCoordinate& a, const MapCoordinate& b, double f);

}  // namespace MapGeometry
