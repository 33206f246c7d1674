#pragma once

#include "vision/MapCoordinate.h"
#include "MapTravelerLegPlan.h"

// Paces one leg of route playback by its ground distance: a walk across town, a glide across a
// region or a long hop, with the walk time, the camera's altitudes, the dwell on arrival and how
// long to wait for the map there. Pure; any thread.
namespace MapTravelerPacingPlanner {

// Altitudes are metres of camera altitude; a missing or silly target counts as 1,800 m.
MapTravelerLegPlan plan(MapCoordinate from, MapCoordinate to, double currentAltitude, double targetAltitude,
                        bool reduceMotion);
// Finite, latitude within ±90° and longitude within ±180°.
bool isValid(MapCoordinate coordinate);

}  // namespace MapTravelerPacingPlanner
