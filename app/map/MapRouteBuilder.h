#pragma once

#include "MapPhotoPoint.h"
#include "MapTrip.h"

#include <optional>
#include <vector>

// Cuts located photos into trips: oldest first, over the sanitised track, a new trip after
// a pause of more than 6 hours or a jump of more than 120 km. Pure functions.
namespace MapRouteBuilder {

std::vector<MapTrip> trips(const std::vector<MapPhotoPoint>& points);
// The first trip holding a photo with the point's path.
std::optional<MapTrip> trip(const MapPhotoPoint& containing, const std::vector<MapTrip>& trips);
std::vector<MapPhotoPoint> allPoints(const std::vector<MapTrip>& trips);

}  // namespace MapRouteBuilder
