#pragma once

#include "mapcanvas/Camera.h"

// The map opens where the user last left it: the centre and altitude kept in the preferences
// ("Orvane.Map.LastLat", "Orvane.Map.LastLon", "Orvane.Map.LastAlt").
namespace MapViewportFastStart {

// The remembered camera, its altitude held within 1,200–25,000,000 m; 31.23° N, 121.47° E at
// 18,000,000 m when nothing usable is kept.
mapcanvas::Camera initialCamera();
// Keeps a camera, at most once every 1.8 s unless forced; skips an invalid centre, a non-finite
// altitude and one of 100 m or less. Whether it was kept.
bool rememberCamera(const mapcanvas::Camera& camera, bool force = false);

}  // namespace MapViewportFastStart
