#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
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

// A photo that may stand for its day in the trip archive.
struct CoverCandidate {
  std::string path;
  std::optional<std::string> captureTime;  // "yyyy:MM:dd HH:mm:ss", local wall time
  std::optional<double> sharpness;
  std::int64_t pixels = 0;
};

inline constexpr size_t kCoversPerDay = 6;

// {"covers_by_date": {"yyyy-MM-dd": [path, …]}} for every shooting day inside a trip of the
// archive (built by buildTripArchive), located or not: up to six photos each, JPEG and HEIC
// before raw files, then the sharpest, then the largest.
nlohmann::json buildArchiveCovers(const nlohmann::json& archive, std::vector<CoverCandidate> candidates);

}  // namespace orvane
