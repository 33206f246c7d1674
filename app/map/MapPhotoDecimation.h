#pragma once

#include "MapPhotoPoint.h"

#include <QString>

#include <optional>
#include <vector>

// Thins a list to at most maxCount evenly spread photos in their order, first and last
// always taken, each path once; the photo with keepID is added at the end when sampling
// skipped it. maxCount must be at least 2 when the list is longer.
std::vector<MapPhotoPoint> decimatePhotos(const std::vector<MapPhotoPoint>& photos, int maxCount,
                                          const std::optional<QString>& keepID = std::nullopt);
