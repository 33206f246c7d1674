#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <optional>

#include <qcoro/qcorotask.h>

// What the offline geocoder knows of a position, in the order place names are taken from it.
struct MapPlacemark {
  QStringList areasOfInterest;
  std::optional<QString> name;
  std::optional<QString> subLocality;
  std::optional<QString> locality;
  std::optional<QString> administrativeArea;
};

// A short place name for a coordinate: the core service's "api/places/reverse" first, then the
// same gazetteer in this process when the service cannot answer.
class MapPlaceClient {
 public:
  static constexpr std::chrono::milliseconds kTimeout{10000};

  explicit MapPlaceClient(QUrl baseUrl = defaultBaseUrl());
  static QUrl defaultBaseUrl();

  // Never fails: none when neither knows a name.
  QCoro::Task<std::optional<QString>> reverse(double latitude, double longitude) const;
  // The service's answer alone; none for any failure or a blank label.
  QCoro::Task<std::optional<QString>> serviceLabel(double latitude, double longitude) const;
  // The gazetteer in this process (loaded once, off the main thread).
  static QCoro::Task<std::optional<MapPlacemark>> geocode(double latitude, double longitude);
  static std::optional<MapPlacemark> geocodeNow(double latitude, double longitude);
  // The first two distinct of: first area of interest, name, sub-locality, locality, joined " · ".
  static std::optional<QString> label(const MapPlacemark& placemark);

 private:
  QUrl base_;
};
