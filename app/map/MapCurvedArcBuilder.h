#pragma once

#include "vision/MapCoordinate.h"

#include "mapcanvas/Geo.h"

#include <vector>

// Turns a trip's photo positions into a chain of smooth arcs that read like flight paths: places
// closer than 0.18 km to the last one kept are skipped, at most 28 are kept, and each hop becomes a
// quadratic curve of 21 points bowed towards the top of the map (north) (0.17 of its chord, every second hop
// 0.21). A hop across 180° takes the short way. At most 541 points whatever the number of photos.
// Pure; any thread.
namespace MapCurvedArcBuilder {

inline constexpr double kMinAnchorDistanceKm = 0.18;
inline constexpr int kMaxAnchors = 28;
inline constexpr int kSegmentsPerArc = 20;

// The arcs' coordinates in travel order (longitudes within ±180°); with fewer than two usable
// places, or no arc longer than a map point, the valid input positions as they came.
std::vector<MapCoordinate> curvedCoordinates(const std::vector<MapCoordinate>& coordinates);
// The same line in map points, unwrapped: a hop across 180° keeps going past the world's edge (x
// below 0 or beyond kWorldSize) so that a line through them draws the short way.
std::vector<mapcanvas::MapPoint> curvedMapPoints(const std::vector<MapCoordinate>& coordinates);

}  // namespace MapCurvedArcBuilder
