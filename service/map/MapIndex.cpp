/*
 * Answers what the map's views and jobs ask about its photos: how many are located or still await
 * a reading, how far a job is, and which sidecars may belong to a photo. The readings counter is
 * the only state, held in memory and starting from 0 with the process, so its value means
 * something just in comparison with an earlier one from the same run.
 */
#include "map/MapIndex.h"

#include "base/PathText.h"

#include <algorithm>
#include <atomic>
#include <ctime>

namespace orvane::map {

namespace {

std::atomic<std::uint64_t> readings{0};

std::string isoTime(double unixSeconds) {
  const auto t = static_cast<std::time_t>(unixSeconds);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

}  // namespace

// The subquery is named f again because kGpsRead and kAiRead refer to f.path, f.size and f.mtime.
MapCounts countMap(Connection& db) {
  // CASE keeps the reading look-ups to the photos they can matter for.
  auto st = db.prepare(std::string("SELECT COUNT(*), COALESCE(SUM(located), 0), "
                                   "COALESCE(SUM(CASE WHEN NOT located AND online = 1 THEN NOT ") +
                       kGpsRead + " ELSE 0 END), 0), COALESCE(SUM(CASE WHEN located AND online = 1 THEN NOT " +
                       kAiRead + " ELSE 0 END), 0) FROM (SELECT f.path, f.size, f.mtime, f.online, " + kLocated +
                       " AS located FROM files f WHERE " + kMapPhotos + ") f");
  MapCounts counts;
  // Filled by position: the columns of the SELECT and the fields of MapCounts must keep the same
  // order.
  if (st.step()) counts = {st.int64(0), st.int64(1), st.int64(2), st.int64(3)};
  return counts;
}

void noteReadings() { readings.fetch_add(1); }

std::uint64_t readingsVersion() { return readings.load(); }

nlohmann::json progressJson(const Job& job) {
  const nlohmann::json j = job.toJson();
  const std::int64_t total = j.value("total", std::int64_t{0});
  nlohmann::json progress{{"running", job.isRunning()},
                          {"processed", std::min(total, j.value("processed", std::int64_t{0}))},
                          {"total", total},
                          {"found", j.value("found", std::int64_t{0})},
                          {"started_at", isoTime(j.value("started_at", 0.0))}};
  if (j.contains("finished_at") && j["finished_at"].is_number()) progress["finished_at"] = isoTime(j["finished_at"]);
  std::string error = j.value("error", "");
  // A stopped job is told as an error, unless it has an error of its own.
  if (error.empty() && j.value("status", "") == "stopped") error = "已停止";
  if (!error.empty()) progress["error"] = error;
  return progress;
}

// For "a.jpg" with the twin "a.arw" this gives a.jpg.xmp, a.xmp, a.jpg.XMP, a.XMP, a.arw.xmp and
// a.arw.XMP; the stem they share is listed once.
std::vector<std::string> sidecarsFor(const std::string& path, const std::string& rawPath) {
  std::vector<std::string> names;
  auto add = [&names](const std::string& name) {
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  };
  for (const std::string* file : {&path, &rawPath}) {
    if (file->empty()) continue;
    const std::string stem = withoutExtension(*file);
    for (const char* ext : {".xmp", ".XMP"}) {
      add(*file + ext);
      add(stem + ext);
    }
  }
  return names;
}

}  // namespace orvane::map
