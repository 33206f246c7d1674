/*
 * Derives what the map shows from a snapshot and a selection, without keeping state. selectedDay()
 * settles the focus first; visiblePhotos() and visibleTrips() then return either that day alone or
 * the whole library filtered by year, thinned by decimatePhotos(). The selected…() functions
 * return pointers into the snapshot, valid only while it lives unchanged.
 */
#include "MapVisibleData.h"

#include "MapPhotoDecimation.h"

#include <algorithm>
#include <set>

namespace MapVisibleData {

namespace {

// Reads the first four characters as a number: "2024-05-01" gives 2024, while an empty or
// non-numeric start gives none.
std::optional<int> yearOf(const QString& text) {
  bool ok = false;
  const int year = text.left(4).toInt(&ok, 10);
  return ok && !text.left(4).isEmpty() ? std::optional(year) : std::nullopt;
}

const MapDay* dayHolding(const MapPhotoSnapshot& snapshot, const QString& path) {
  for (const MapDay& day : snapshot.days) {
    if (std::any_of(day.photos.begin(), day.photos.end(), [&](const MapPhotoPoint& p) { return p.filePath == path; })) {
      return &day;
    }
  }
  return nullptr;
}

// Without a limit every photo passes. With one, a photo whose year cannot be read is left out.
bool withinYear(const std::optional<int>& maxYear, const MapPhotoPoint& photo) {
  if (!maxYear) return true;
  const std::optional<int> year = captureYear(photo);
  return year && *year <= *maxYear;
}

}  // namespace

std::optional<int> captureYear(const MapPhotoPoint& photo) { return yearOf(photo.captureTime.value_or(QString())); }

const MapDay* selectedDay(const MapPhotoSnapshot& snapshot, const Selection& selection) {
  // An id that matches no day does not end the search; the photo and then the trip are tried.
  if (selection.dayID) {
    for (const MapDay& day : snapshot.days) {
      if (day.id == *selection.dayID) return &day;
    }
  }
  // A photo found in the snapshot settles the answer, even if no day holds it; the trip is then
  // not consulted.
  if (selection.photoID && selectedPhoto(snapshot, selection)) return dayHolding(snapshot, *selection.photoID);
  if (selection.tripID) {
    const MapTrip* trip = selectedTrip(snapshot, selection);
    return trip && !trip->photos.empty() ? dayHolding(snapshot, trip->photos.front().filePath) : nullptr;
  }
  return nullptr;
}

const MapTrip* selectedTrip(const MapPhotoSnapshot& snapshot, const Selection& selection) {
  if (!selection.tripID) return nullptr;
  for (const MapTrip& trip : snapshot.trips) {
    if (trip.id == *selection.tripID) return &trip;
  }
  return nullptr;
}

const MapPhotoPoint* selectedPhoto(const MapPhotoSnapshot& snapshot, const Selection& selection) {
  if (!selection.photoID) return nullptr;
  for (const MapPhotoPoint& p : snapshot.points) {
    if (p.filePath == *selection.photoID) return &p;
  }
  return nullptr;
}

std::vector<int> availableYears(const MapPhotoSnapshot& snapshot) {
  // The set sorts and removes duplicates: days of 2023, 2021 and 2023 give 2021, 2023.
  std::set<int> years;
  for (const MapDay& day : snapshot.days) {
    if (const std::optional<int> year = yearOf(day.id)) years.insert(*year);
  }
  return {years.begin(), years.end()};
}

std::vector<MapPhotoPoint> visiblePhotos(const MapPhotoSnapshot& snapshot, const Selection& selection) {
  if (!selection.didIntro || snapshot.days.empty()) return {};
  // A focused day ignores the year limit. The selected photo's id goes along to the thinning.
  if (const MapDay* day = selectedDay(snapshot, selection)) return decimatePhotos(day->photos, 240, selection.photoID);
  std::vector<MapPhotoPoint> points;
  points.reserve(snapshot.points.size());
  for (const MapPhotoPoint& p : snapshot.points) {
    if (withinYear(selection.maxYear, p)) points.push_back(p);
  }
  return decimatePhotos(points, 220, selection.photoID);
}

std::vector<MapTrip> visibleTrips(const MapPhotoSnapshot& snapshot, const Selection& selection) {
  if (!selection.didIntro || snapshot.days.empty()) return {};
  if (const MapDay* day = selectedDay(snapshot, selection)) {
    // The day's route is presented as a trip that carries the day's id.
    return {MapTrip{day->id, decimatePhotos(day->photos, 90, selection.photoID)}};
  }
  std::vector<MapTrip> trips;
  for (const MapTrip& trip : snapshot.trips) {
    // Counts accepted trips only, so those skipped by the year limit do not use up the 36 places.
    // A trip's year is that of its first photo.
    if (trips.size() == 36) break;
    if (selection.maxYear && (trip.photos.empty() || !withinYear(selection.maxYear, trip.photos.front()))) continue;
    trips.push_back({trip.id, decimatePhotos(trip.photos, 40)});
  }
  return trips;
}

}  // namespace MapVisibleData
