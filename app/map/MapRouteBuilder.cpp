/*
 * Groups located photos into trips by walking them in time order and cutting where two neighbours
 * lie too far apart in time or space. trips() sorts pointers, passes them through the day
 * builder's sanitizedTrack(), notes the index where each trip starts and then copies the photos
 * out slice by slice. trip() and allPoints() read such a list back.
 */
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
  // Pointers into points, so sorting moves no photos; the result takes copies and does not depend
  // on points.
  std::vector<const MapPhotoPoint*> sorted;
  sorted.reserve(points.size());
  for (const MapPhotoPoint& p : points) sorted.push_back(&p);
  // Undated photos count as the distant future; equal dates go by file name, code unit by
  // code unit (IMG_10 before IMG_9).
  std::stable_sort(sorted.begin(), sorted.end(), [](const MapPhotoPoint* a, const MapPhotoPoint* b) {
    const double ta = MapDayBuilder::captureSeconds(*a, MapDayBuilder::kDistantFuture);
    const double tb = MapDayBuilder::captureSeconds(*b, MapDayBuilder::kDistantFuture);
    if (ta != tb) return ta < tb;
    return a->fileName < b->fileName;
  });
  // Where each trip begins, then each trip copied once.
  const std::vector<const MapPhotoPoint*> track = MapDayBuilder::sanitizedTrack(sorted);
  std::vector<size_t> starts;
  for (size_t i = 0; i < track.size(); ++i) {
    if (i == 0) {
      starts.push_back(0);
      continue;
    }
    const MapPhotoPoint& q = *track[i - 1];
    const MapPhotoPoint& p = *track[i];
    // Without a date on p only the distance can cut. A pause of exactly 21600 s stays in the trip,
    // 21601 s starts a new one.
    const bool paused = p.captureDate && MapDayBuilder::captureSeconds(p, 0) -
                                                 MapDayBuilder::captureSeconds(q, MapDayBuilder::kDistantPast) >
                                             kTripPauseSeconds;
    if (paused || MapGeometry::distanceKm(q.coordinate(), p.coordinate()) > kTripJumpKm) starts.push_back(i);
  }
  std::vector<MapTrip> result;
  result.reserve(starts.size());
  for (size_t i = 0; i < starts.size(); ++i) {
    // Starts 0, 5 and 9 over 12 photos give the slices 0–4, 5–8 and 9–11.
    const size_t end = i + 1 < starts.size() ? starts[i + 1] : track.size();
    MapTrip trip{track[starts[i]]->filePath, {}};
    trip.photos.reserve(end - starts[i]);
    for (size_t k = starts[i]; k < end; ++k) trip.photos.push_back(*track[k]);
    result.push_back(std::move(trip));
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
  // Keeps trip order and the photo order within each trip, without removing duplicates.
  for (const MapTrip& t : trips) points.insert(points.end(), t.photos.begin(), t.photos.end());
  return points;
}

}  // namespace MapRouteBuilder
