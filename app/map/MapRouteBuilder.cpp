#include "MapRouteBuilder.h"

#include "MapDayBuilder.h"
#include "MapGeometry.h"

#include <algorithm>

namespace MapRouteBuilder {

namespace {

constexpr double kTripPauseSeconds = 21600;
constexpr double kTripJumpKm = 120;

}  // namespace

std::vector<MapTrip> trips(const std::vector<MapPhotoPoint>& points) {
  std::vector<MapPhotoPoint> sorted = points;
  // Undated photos count as the distant future; equal dates go by file name, code unit by
  // code unit (IMG_10 before IMG_9).
  std::stable_sort(sorted.begin(), sorted.end(), [](const MapPhotoPoint& a, const MapPhotoPoint& b) {
    const double ta = MapDayBuilder::captureSeconds(a, MapDayBuilder::kDistantFuture);
    const double tb = MapDayBuilder::captureSeconds(b, MapDayBuilder::kDistantFuture);
    if (ta != tb) return ta < tb;
    return a.fileName < b.fileName;
  });
  const std::vector<MapPhotoPoint> track = MapDayBuilder::sanitizedTrack(sorted);
  std::vector<MapTrip> result;
  for (const MapPhotoPoint& p : track) {
    if (!result.empty()) {
      const MapPhotoPoint& q = result.back().photos.back();
      const bool paused = p.captureDate && MapDayBuilder::captureSeconds(p, 0) -
                                                   MapDayBuilder::captureSeconds(q, MapDayBuilder::kDistantPast) >
                                               kTripPauseSeconds;
      if (!paused && MapGeometry::distanceKm(q.coordinate(), p.coordinate()) <= kTripJumpKm) {
        result.back().photos.push_back(p);
        continue;
      }
    }
    result.push_back(MapTrip{p.filePath, {p}});
  }
  return result;
}

std::optional<MapTrip> trip(const MapPhotoPoint& containing, const std::vector<MapTrip>& trips) {
  for (const MapTrip& t : trips) {
    if (std::any_of(t.photos.begin(), t.photos.end(),
                    [&](const MapPhotoPoint& p) { return p.filePath == containing.filePath; })) {
      return t;
    }
  }
  return std::nullopt;
}

std::vector<MapPhotoPoint> allPoints(const std::vector<MapTrip>& trips) {
  std::vector<MapPhotoPoint> points;
  for (const MapTrip& t : trips) points.insert(points.end(), t.photos.begin(), t.photos.end());
  return points;
}

}  // namespace MapRouteBuilder
