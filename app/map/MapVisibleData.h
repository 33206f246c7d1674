#pragma once

#include "MapPhotoSnapshot.h"

#include <QString>

#include <optional>
#include <vector>

// What the photo map page shows of the snapshot for its selection: the day in focus, the photos
// and routes handed to the canvas (at most 220 of the library or 240 of a day, 36 trips of 40 or
// one day route of 90), and the years on offer. Pure; worked out on every read.
namespace MapVisibleData {

struct Selection {
  std::optional<QString> dayID;
  std::optional<QString> photoID;  // a file path
  std::optional<QString> tripID;
  std::optional<int> maxYear;  // none: all years
  bool didIntro = false;       // nothing shows before the first load's intro
};

// The selected day, else the day of the selected photo, else the day of the selected trip's first
// photo; none with nothing selected.
const MapDay* selectedDay(const MapPhotoSnapshot& snapshot, const Selection& selection);
const MapTrip* selectedTrip(const MapPhotoSnapshot& snapshot, const Selection& selection);
const MapPhotoPoint* selectedPhoto(const MapPhotoSnapshot& snapshot, const Selection& selection);
std::vector<int> availableYears(const MapPhotoSnapshot& snapshot);
std::vector<MapPhotoPoint> visiblePhotos(const MapPhotoSnapshot& snapshot, const Selection& selection);
std::vector<MapTrip> visibleTrips(const MapPhotoSnapshot& snapshot, const Selection& selection);
// The year a capture time starts with; none when unreadable.
std::optional<int> captureYear(const MapPhotoPoint& photo);

}  // namespace MapVisibleData
