/*
 * Groups photos by the calendar day of their capture time, joins neighbouring days into runs, and
 * sums up runs of two days or more as trips. The covers are a second step: buildArchiveCovers
 * takes the finished JSON, reads back just each trip's start and end, and ranks the candidates of
 * the days between. Both steps cut their "yyyy-MM-dd" day keys from the capture time in the same
 * way, and have to keep doing so, since covers are matched to trips by comparing these strings.
 * Nothing is kept between calls.
 */
#include "map/MapArchive.h"

#include "places/Gazetteer.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <map>
#include <numbers>
#include <set>

namespace orvane {

namespace {

// A difference of day numbers, not of empty days: the 1st and the 4th still join (4 - 1 = 3), the
// 1st and the 5th do not.
constexpr int kRunDays = 3;
// Measured from one day of a run to the next, so a run as a whole may stretch much further.
constexpr double kRunKm = 300;
// Photos of this category count as photos but have no say in a trip's category.
constexpr const char* kUnclassified = "未分类";

// One shooting day. The key sorts and labels it, while dayNumber exists for gaps, which strings
// cannot give across a month's end.
struct Day {
  std::string key;  // "yyyy-MM-dd"
  long dayNumber = 0;
  std::int64_t photos = 0;
  std::optional<std::pair<double, double>> firstLocated;
  std::map<std::string, std::int64_t> categories;
};

double distanceKm(const std::pair<double, double>& a, const std::pair<double, double>& b) {
  return Gazetteer::distanceKm(a.first, a.second, b.first, b.second);
}

// Days since 1970-01-01 of a proleptic Gregorian date.
long daysFromCivil(int y, int m, int d) {
  // Years are counted from March, so a leap day comes last and shifts no other month. For
  // 2024-05-01: era 5, yoe 24, doy 61, doe 8827, and 730485 + 8827 - 719468 = 19844.
  y -= m <= 2;
  const long era = (y >= 0 ? y : y - 399) / 400;
  const long yoe = y - era * 400;
  // March is month 0 here, and (153 * month + 2) / 5 is the number of days before it: 31 for
  // April, 61 for May.
  const long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// "05.01" of "2024-05-01".
std::string shortLabel(const std::string& key) { return key.substr(5, 2) + "." + key.substr(8, 2); }

// Needs a run with at least one day, in date order: the first and last entries become start and
// end.
nlohmann::json tripJson(const std::vector<const Day*>& run) {
  const Day* peak = run.front();
  std::int64_t photos = 0;
  std::int64_t located = 0;
  std::map<std::string, std::int64_t> categories;
  for (const Day* day : run) {
    photos += day->photos;
    located += day->firstLocated ? 1 : 0;
    // Strictly more, so the earliest of equally busy days stays the peak.
    if (day->photos > peak->photos) peak = day;
    for (const auto& [name, count] : day->categories) categories[name] += count;
  }
  const std::string& start = run.front()->key;
  const std::string& end = run.back()->key;
  // Unique within an archive, as a day belongs to one run. The id changes when an earlier day
  // joins the trip.
  nlohmann::json trip{{"id", "trip-" + start},
                      {"title", shortLabel(start) + "–" + shortLabel(end)},
                      {"start", start},
                      {"end", end},
                      {"day_count", static_cast<std::int64_t>(run.size())},
                      {"photo_count", photos},
                      {"located_day_count", located},
                      {"peak_day", peak->key},
                      {"peak_count", peak->photos}};
  // The peak day's position, else the first located day's.
  const Day* where = peak->firstLocated ? peak : nullptr;
  for (const Day* day : run) {
    if (!where && day->firstLocated) where = day;
  }
  if (where) {
    trip["latitude"] = where->firstLocated->first;
    trip["longitude"] = where->firstLocated->second;
  }
  // max_element returns the first of equal counts, and the map is ordered by name, so a tie goes
  // to the name that sorts first. Without any categorised photo the trip has no "category" key.
  const auto top = std::max_element(categories.begin(), categories.end(),
                                    [](const auto& a, const auto& b) { return a.second < b.second; });
  if (top != categories.end()) trip["category"] = top->first;
  return trip;
}

}  // namespace

nlohmann::json buildTripArchive(std::vector<ArchivePhoto> photos) {
  // Photos without a time sort before all others. Time order is what makes firstLocated below the
  // day's earliest position.
  std::stable_sort(photos.begin(), photos.end(),
                   [](const ArchivePhoto& a, const ArchivePhoto& b) { return a.captureTime < b.captureTime; });
  std::int64_t undated = 0;
  std::map<std::string, Day> days;
  for (const ArchivePhoto& p : photos) {
    const std::string& time = p.captureTime.value_or("");
    // Too short to hold a date. Such photos still count in total_photos but belong to no day.
    if (time.size() < 10) {
      ++undated;
      continue;
    }
    std::string key = time.substr(0, 10);
    // "2024:05:01" becomes "2024-05-01"; a key already written with dashes stays as it is.
    std::replace(key.begin(), key.end(), ':', '-');
    Day& day = days[key];
    if (day.key.empty()) {
      day.key = key;
      day.dayNumber = daysFromCivil(std::atoi(key.substr(0, 4).c_str()), std::atoi(key.substr(5, 2).c_str()),
                                    std::atoi(key.substr(8, 2).c_str()));
    }
    ++day.photos;
    if (!day.firstLocated && p.latitude && p.longitude) day.firstLocated = std::make_pair(*p.latitude, *p.longitude);
    if (!p.category.empty() && p.category != kUnclassified) ++day.categories[p.category];
  }

  // Holds pointers into days, which must not change from here on.
  std::vector<std::vector<const Day*>> runs;
  for (const auto& [key, day] : days) {
    if (!runs.empty()) {
      const Day& last = *runs.back().back();
      const bool close = day.dayNumber - last.dayNumber <= kRunDays;
      // A day without a position is near to anything, so it can link two located days that lie
      // more than 300 km apart.
      const bool near = !last.firstLocated || !day.firstLocated || distanceKm(*last.firstLocated, *day.firstLocated) <= kRunKm;
      if (close && near) {
        runs.back().push_back(&day);
        continue;
      }
    }
    runs.push_back({&day});
  }

  nlohmann::json trips = nlohmann::json::array();
  std::int64_t looseDays = 0;
  std::int64_t loosePhotos = 0;
  for (auto it = runs.rbegin(); it != runs.rend(); ++it) {  // newest first
    if (it->size() >= 2) {
      trips.push_back(tripJson(*it));
      continue;
    }
    ++looseDays;
    loosePhotos += it->front()->photos;
  }
  const auto locatedDays = std::count_if(days.begin(), days.end(), [](const auto& d) { return d.second.firstLocated.has_value(); });
  // The numbers add up: total_photos is the trips' photo_count plus loose and undated photos,
  // total_days the trips' day_count plus loose days. "trips" has to come after "trip_count",
  // because the list is evaluated in order and the move empties trips.
  return {{"total_photos", static_cast<std::int64_t>(photos.size())},
          {"total_days", static_cast<std::int64_t>(days.size())},
          {"located_days", static_cast<std::int64_t>(locatedDays)},
          {"trip_count", static_cast<std::int64_t>(trips.size())},
          {"loose_day_count", looseDays},
          {"loose_photo_count", loosePhotos},
          {"undated_photo_count", undated},
          {"trips", std::move(trips)}};
}

namespace {

// Raw files come after their developed twins and other pictures.
bool isRaw(const std::string& path) {
  const auto dot = path.rfind('.');
  if (dot == std::string::npos) return false;
  std::string ext = path.substr(dot + 1);
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  static const std::set<std::string> raws{"arw", "cr2", "cr3", "nef", "nrw", "orf", "raf", "rw2", "dng", "pef", "srw", "x3f", "3fr", "iiq"};
  return raws.count(ext) > 0;
}

}  // namespace

nlohmann::json buildArchiveCovers(const nlohmann::json& archive, std::vector<CoverCandidate> candidates) {
  std::vector<std::pair<std::string, std::string>> ranges;  // start, end of each trip
  if (archive.contains("trips") && archive["trips"].is_array()) {
    for (const auto& trip : archive["trips"]) {
      if (trip.contains("start") && trip.contains("end") && trip["start"].is_string() && trip["end"].is_string()) {
        ranges.emplace_back(trip["start"].get<std::string>(), trip["end"].get<std::string>());
      }
    }
  }
  // Points into candidates, which therefore stays unsorted and unchanged; the lists of pointers
  // are sorted instead.
  std::map<std::string, std::vector<const CoverCandidate*>> byDay;
  for (const CoverCandidate& c : candidates) {
    const std::string& time = c.captureTime.value_or("");
    if (time.size() < 10) continue;
    std::string key = time.substr(0, 10);
    std::replace(key.begin(), key.end(), ':', '-');
    // Both ends belong to the trip. Comparing text works because year, month and day are
    // zero-padded and run from largest to smallest unit.
    const bool inTrip = std::any_of(ranges.begin(), ranges.end(),
                                    [&](const auto& r) { return key >= r.first && key <= r.second; });
    if (inTrip) byDay[key].push_back(&c);
  }
  nlohmann::json covers = nlohmann::json::object();
  for (auto& [key, list] : byDay) {
    std::sort(list.begin(), list.end(), [](const CoverCandidate* a, const CoverCandidate* b) {
      // Raw files just fill places left over: with four JPEGs and five raw files, the covers are
      // the four JPEGs and the two best raw files.
      const bool rawA = isRaw(a->path), rawB = isRaw(b->path);
      if (rawA != rawB) return !rawA;
      // An unmeasured photo gets -1 and so ranks below one measured as 0.
      const double sa = a->sharpness.value_or(-1), sb = b->sharpness.value_or(-1);
      if (sa != sb) return sa > sb;
      if (a->pixels != b->pixels) return a->pixels > b->pixels;
      // The path settles what is still equal, so the covers do not depend on the order of the
      // candidates.
      return a->path < b->path;
    });
    nlohmann::json paths = nlohmann::json::array();
    for (size_t i = 0; i < list.size() && i < kCoversPerDay; ++i) paths.push_back(list[i]->path);
    covers[key] = std::move(paths);
  }
  return nlohmann::json{{"covers_by_date", std::move(covers)}};
}

}  // namespace orvane
