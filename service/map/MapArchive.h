#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

namespace orvane {

// One display photo as the trip archive counts it.
struct ArchivePhoto {
  std::optional<std::string> captureTime;  // "yyyy:MM:dd HH:mm:ss", local wall time
  std::optional<double> latitude;          // present with longitude, for located photos only
  std::optional<double> longitude;
  std::string category;
};

// The library summed up as multi-day trips. Shooting days (local calendar days of the
// capture times) join a run while each lies at most three days after the one before and, when
// both have located photos, their first located photos lie at most 300 km apart; a run of two
// days or more is a trip, every other day is loose. Trips come newest first.
nlohmann::json buildTripArchive(std::vector<ArchivePhoto> photos);

}  // namespace orvane
