#pragma once

#include "index/Database.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace orvane::map {

// One indexed photo as the GPS studio's grouping sees it. `seconds` counts from an arbitrary
// epoch in the camera's own (naive) clock; only differences matter.
struct TimedPhoto {
  std::string path;
  std::string name;
  std::string camera;
  std::string category;
  std::string day;   // "yyyy-MM-dd"
  std::string time;  // "yyyy-MM-dd HH:mm:ss"
  std::int64_t seconds = 0;
  std::optional<double> latitude;
  std::optional<double> longitude;
};

// "yyyy:MM:dd HH:mm:ss" (EXIF) or "yyyy-MM-dd HH:mm:ss" into a timed photo's day, time and
// seconds; false for anything else, including impossible dates.
bool parseCaptureTime(const std::string& text, TimedPhoto& photo);

struct MissingGpsOptions {
  // Clusters, in display order. Each carries every photo of its group, as a photo object and
  // in all_file_paths: the studio counts, expands, quick-looks and writes the same photos.
  long long limit = 150;
  // Whether a listed file is still on disk; those gone since the last scan are left out.
  std::function<bool(const std::string&)> exists;
  // When set, only these photos are listed (a handed-over set); anchors still come from the
  // whole index.
  std::optional<std::set<std::string>> only;
  // The first word of cluster ids: "local" for the index, another for another library.
  std::string idPrefix = "local";
  // The reason of a group no anchor places.
  std::string noAnchorReason = "当天暂无定位锚点，可在地图点击或搜索地点";
};

// The clock the missing photos' times are judged by: now on this machine's wall clock, in
// TimedPhoto::seconds.
std::int64_t wallClockNow();

// Groups photos without a position into day clusters of shots at most 20 minutes apart, each
// between the day's located photos ("anchors") taken before and after its midpoint, with a
// proposed position, its confidence, a radius and the reason. `located` and `missing` need
// no order. Photos without a usable capture time are counted in `undated`.
nlohmann::json missingGpsClusters(std::vector<TimedPhoto> located, std::vector<TimedPhoto> missing,
                                  std::int64_t undated, const MissingGpsOptions& options);

// The same over the index: online display photos without a position; anchors are located
// display photos of the same days. Capture times more than a day ahead of `nowSeconds`
// (same clock as TimedPhoto::seconds) count as undated.
nlohmann::json readMissingGps(Connection& db, const MissingGpsOptions& options, std::int64_t nowSeconds);

}  // namespace orvane::map
