#pragma once

#include "MapPhotoPoint.h"
#include "MapTripArchive.h"

#include <QString>

#include <optional>
#include <vector>

// Brings the system photo library's located photos onto the map: merging them with the
// service's points without doubles, and adding trips for the days they alone cover.
namespace ApplePhotosMapBridge {

inline const QString scheme = QStringLiteral("phasset://");

bool isCloudAsset(const QString& path);
// The text after the scheme; none without the scheme or with nothing after it.
std::optional<QString> assetID(const QString& path);

struct MergeResult {
  std::vector<MapPhotoPoint> merged;      // all points to show
  std::vector<MapPhotoPoint> addedCloud;  // the library points that were added
};
// A library point is a copy of a service point in the same 1/250° cell whose 6-second time
// buckets differ by at most one; undated library points are always added. With additions
// the merged list is sorted newest first, undated last; without, it is the local list.
MergeResult mergePoints(const std::vector<MapPhotoPoint>& local, const std::vector<MapPhotoPoint>& cloud);

// Adds trips built from the days that hold library points and no archive trip covers:
// days at most three days and 300 km apart join one run; a run is kept with two days or
// one day of six points. Totals never shrink.
MapTripArchive enrichArchive(const MapTripArchive& archive, const std::vector<MapPhotoPoint>& mergedPoints,
                             qint64 addedCloudCount);

}  // namespace ApplePhotosMapBridge
