#pragma once

#include "MapCoordinate.h"

// Distances on the earth taken as a sphere of 6,371 km radius; every module that measures
// between two places uses this one, so their figures agree.
namespace GreatCircle {

inline constexpr double kEarthDiameterKm = 12742.0;

// Haversine distance in km.
double distanceKm(const MapCoordinate& a, const MapCoordinate& b);

}  // namespace GreatCircle
