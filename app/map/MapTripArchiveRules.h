#pragma once

#include "MapDay.h"
#include "MapTripArchive.h"

#include <QHash>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// What the trip archive sheet shows of a trip, from the archive, the map's days (newest first)
// and what the sheet has loaded. A map day lies in a trip when start ≤ id ≤ end.
namespace MapTripArchiveRules {

inline constexpr double kSplitKm = 300;
inline constexpr size_t kCovers = 3;

bool lies(const MapDay& day, const MapTripArchiveTrip& trip);
// A trip whose map days, in date order, jump more than 300 km between neighbours becomes one
// part per stretch, newest first, with ids "<id>-geo-<n>"; the others stay as they are.
std::vector<MapTripArchiveTrip> displayTrips(const MapTripArchive& archive, const std::vector<MapDay>& days);
QString rangeLabel(const MapTripArchiveTrip& trip);
QString peakLabel(const MapTripArchiveTrip& trip);
std::optional<MapDay> matchingMapDay(const MapTripArchiveTrip& trip, const std::vector<MapDay>& days);
// At most three distinct paths: the map days' photos, then the covers of the peak, start and
// end days, then of any other day of the trip.
QStringList photoPaths(const MapTripArchiveTrip& trip, const std::vector<MapDay>& days,
                       const QMap<QString, QStringList>& coversByDate);
std::optional<QString> placeLabel(const MapTripArchiveTrip& trip, const std::vector<MapDay>& days,
                                  const QHash<QString, QString>& dayPlaceNames,
                                  const QHash<QString, QString>& resolvedTripPlaces);

}  // namespace MapTripArchiveRules
