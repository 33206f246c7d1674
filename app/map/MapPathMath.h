#pragma once

#include "vision/MapCoordinate.h"

#include <QString>

// Distance, bearing and compass word of a path; the distance is MapGeometry's own.
namespace MapPathMath {

double distanceKm(const MapCoordinate& a, const MapCoordinate& b);
// The initial bearing from a to b, −180…180 degrees, 0 north, 90 east.
double bearing(const MapCoordinate& a, const MapCoordinate& b);
// One of eight words, "北" … "西北"; 22.5° is already "东北".
QString compass(double degrees);

}  // namespace MapPathMath
