#pragma once

#include <QString>

#include <optional>
#include <vector>

// One multi-day trip of the library's trip archive, as the core service sends it.
struct MapTripArchiveTrip {
  QString id;
  QString title;
  QString start;  // day keys "yyyy-MM-dd"
  QString end;
  qint64 dayCount = 0;
  qint64 photoCount = 0;
  qint64 locatedDayCount = 0;
  QString peakDay;
  qint64 peakCount = 0;
  std::optional<double> latitude;
  std::optional<double> longitude;
  std::optional<QString> category;

  bool hasRoute() const { return locatedDayCount > 0; }
  bool operator==(const MapTripArchiveTrip&) const = default;

  template <class Fields>
  void fields(Fields& f) {
    f.required("id", id);
    f.required("title", title);
    f.required("start", start);
    f.required("end", end);
    f.required("dayCount", dayCount);
    f.required("photoCount", photoCount);
    f.required("locatedDayCount", locatedDayCount);
    f.required("peakDay", peakDay);
    f.required("peakCount", peakCount);
    f.optional("latitude", latitude);
    f.optional("longitude", longitude);
    f.optional("category", category);
  }
};

// The whole library summed up as multi-day trips, with library-wide totals. Taken as sent:
// values are not checked.
struct MapTripArchive {
  qint64 totalPhotos = 0;
  qint64 totalDays = 0;
  qint64 locatedDays = 0;
  qint64 tripCount = 0;
  qint64 looseDayCount = 0;
  qint64 loosePhotoCount = 0;
  std::optional<qint64> undatedPhotoCount;
  std::vector<MapTripArchiveTrip> trips;  // in the order sent

  // The archive of an empty library: undatedPhotoCount present and 0.
  static MapTripArchive empty() { return MapTripArchive{0, 0, 0, 0, 0, 0, 0, {}}; }

  bool operator==(const MapTripArchive&) const = default;

  template <class Fields>
  void fields(Fields& f) {
    f.required("totalPhotos", totalPhotos);
    f.required("totalDays", totalDays);
    f.required("locatedDays", locatedDays);
    f.required("tripCount", tripCount);
    f.required("looseDayCount", looseDayCount);
    f.required("loosePhotoCount", loosePhotoCount);
    f.optional("undatedPhotoCount", undatedPhotoCount);
    f.required("trips", trips);
  }
};
