#pragma once

#include "index/Database.h"
#include "jobs/JobRegistry.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace orvane::map {

// The map's photos: one display photo per stack. SQL over files aliased `f`.
inline constexpr const char* kMapPhotos = "f.display_sort IS NOT NULL AND f.media_type = 'photo'";
// A real position: both coordinates, and not the 0°, 0° of a camera without a fix.
inline constexpr const char* kLocated =
    "(f.latitude IS NOT NULL AND f.longitude IS NOT NULL AND (abs(f.latitude) >= 1e-6 OR abs(f.longitude) >= 1e-6))";
// Readings of the file's current version.
inline constexpr const char* kGpsRead =
    "EXISTS (SELECT 1 FROM map_gps_reads g WHERE g.path = f.path AND g.size = f.size AND g.mtime = f.mtime)";
inline constexpr const char* kAiRead =
    "EXISTS (SELECT 1 FROM map_ai_reads a WHERE a.path = f.path AND a.size = f.size AND a.mtime = f.mtime)";

inline constexpr const char* kGpsJob = "map_gps";
inline constexpr const char* kAiJob = "map_ai";

struct MapCounts {
  std::int64_t totalPhotos = 0;
  std::int64_t geotagged = 0;
  std::int64_t pending = 0;    // online, without a position, not read since they last changed
  std::int64_t aiPending = 0;  // online, located, without a current AI reading
};
MapCounts countMap(Connection& db);

// Readings change the counts without changing the index revision: the jobs bump this after
// each batch they write, so answers cached per revision know when to count again.
void noteReadings();
std::uint64_t readingsVersion();

// The progress object of a map job: running, processed, total, found, started_at,
// finished_at, error.
nlohmann::json progressJson(const Job& job);

// Candidate sidecar files of a photo and its RAW twin: "name.ext.xmp" and "name.xmp".
std::vector<std::string> sidecarsFor(const std::string& path, const std::string& rawPath);

}  // namespace orvane::map
