/*
 * Gathers photos without a position into clusters by day and time and proposes a place for each
 * cluster from the located photos of the same day. readMissingGps takes both lists from the index;
 * missingGpsClusters also accepts lists from elsewhere, as long as parseCaptureTime has filled in
 * their day, time and seconds. Each day is sorted and cut into groups at long pauses, and propose
 * weighs the anchors just before and after a group's middle. Times are local clock readings
 * without a zone, so they are comparable only with each other. The result is JSON; the index is
 * only read.
 */
#include "map/MissingGps.h"

#include "map/MapIndex.h"
#include "places/Gazetteer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <map>
#include <set>

namespace orvane::map {

namespace {

// Limits the pause between neighbours, not a group's length: photos at 10:00, 10:20 and 10:40 form
// one group.
constexpr std::int64_t kGroupGapSeconds = 1200;
constexpr std::int64_t kSingleAnchorMaxMinutes = 360;
// Anchors further apart than this were a flight or a long drive: a point between them says
// nothing, so the nearer one in time stands alone.
constexpr double kInterpolationMaxKm = 1000;

// Days since 1970-01-01. Years are counted from March so that the leap day comes last: for
// 1970-01-01 y becomes 1969, era 4, yoe 369, doy 306 and doe 135080, and 584388 + 135080 - 719468
// = 0.
std::int64_t daysFromCivil(int y, unsigned m, unsigned d) {
  y -= m <= 2;
  const int era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return static_cast<std::int64_t>(era) * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// The month is checked before it indexes the table. The table allows 29 February and the last line
// takes it back outside leap years: 2000-02-29 passes, 1900-02-29 does not.
bool validDate(int y, int m, int d) {
  static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (y < 1900 || y > 9999 || m < 1 || m > 12 || d < 1 || d > kDays[m - 1]) return false;
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return m != 2 || d <= 28 || leap;
}

std::int64_t roundedMinutes(std::int64_t seconds) {
  return static_cast<std::int64_t>(std::llround(static_cast<double>(seconds) / 60.0));
}

// Relies on the "yyyy-MM-dd HH:mm:ss" form parseCaptureTime writes; substr throws on a text
// shorter than 11 characters.
std::string hourMinute(const TimedPhoto& p) { return p.time.substr(11, 5); }

std::string lastComponent(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Both coordinates must be set, which missingGpsClusters ensures by dropping anchors that lack
// one.
nlohmann::json anchorJson(const TimedPhoto& p) {
  return {{"latitude", *p.latitude},
          {"longitude", *p.longitude},
          {"file_path", p.path},
          {"file_name", p.name.empty() ? lastComponent(p.path) : p.name},
          {"capture_time", p.time}};
}

// The defaults describe a cluster without a proposed position, which is still listed so the user
// can place it by hand.
struct Proposal {
  std::optional<std::pair<double, double>> position;
  std::string confidence = "manual";
  double radius = 600;
  std::string reason = "当天暂无定位锚点，可在地图点击或搜索地点";
};

// Takes over the anchor's own position, with a radius in metres that grows with the time between:
// 30 minutes give "medium" and 30 * 35 + 180 = 1230. The 5000 cap is reached from 138 minutes on.
Proposal singleAnchor(const TimedPhoto& anchor, std::int64_t mid) {
  Proposal out;
  const std::int64_t gap = roundedMinutes(std::llabs(mid - anchor.seconds));
  if (gap > kSingleAnchorMaxMinutes) return out;
  out.position = {{*anchor.latitude, *anchor.longitude}};
  out.confidence = gap <= 25 ? "high" : gap <= 120 ? "medium" : "low";
  out.radius = std::clamp(static_cast<double>(gap) * 35 + 180, 200.0, 5000.0);
  out.reason = "关联同日邻近锚点（相隔 " + std::to_string(gap) + " 分钟），可拖动橙色大头针微调";
  return out;
}

Proposal propose(const TimedPhoto* prev, const TimedPhoto* next, std::int64_t mid) {
  if (prev && next) {
    const double d = Gazetteer::distanceKm(*prev->latitude, *prev->longitude, *next->latitude, *next->longitude);
    if (d <= kInterpolationMaxKm) {
      // An anchor exactly at the middle is both prev and next, so the span can be 0; at least 1
      // keeps the division below defined.
      const std::int64_t span = std::max<std::int64_t>(next->seconds - prev->seconds, 1);
      const std::int64_t gap = roundedMinutes(span);
      const double f = std::clamp(static_cast<double>(mid - prev->seconds) / static_cast<double>(span), 0.0, 1.0);
      Proposal out;
      // The short way round: anchors either side of the 180° meridian are 0.1° apart, not 359.9°.
      double dLon = *next->longitude - *prev->longitude;
      if (dLon > 180) dLon -= 360;
      if (dLon < -180) dLon += 360;
      double lon = *prev->longitude + f * dLon;
      // The sum can cross the meridian again: from 179.95 with dLon 0.1 and f 0.75 it is 180.025,
      // which becomes -179.975.
      if (lon > 180) lon -= 360;
      if (lon < -180) lon += 360;
      out.position = {{*prev->latitude + f * (*next->latitude - *prev->latitude), lon}};
      // Distance and time must both fit, and gap is the time between the anchors: 0.3 km apart but
      // two hours is "medium". The radius is half the distance plus 140 m, so 2 km give 1140.
      out.confidence = d <= 0.4 && gap <= 90 ? "high" : d <= 8 && gap <= 240 ? "medium" : "low";
      out.radius = std::clamp(d * 500 + 140, 120.0, 8000.0);
      char km[32];
      std::snprintf(km, sizeof km, "%.1f", d);
      // A straight line between the two anchors by the time passed: no road route is asked for here.
      out.reason = std::string("同日前后锚点跨度 ") + km + "km · 已按拍摄时刻在两锚点间直线推断落点";
      return out;
    }
    // On a tie the earlier anchor wins. The chosen one must still pass singleAnchor's time limit.
    const bool prevNearer = mid - prev->seconds <= next->seconds - mid;
    return singleAnchor(prevNearer ? *prev : *next, mid);
  }
  if (prev) return singleAnchor(*prev, mid);
  if (next) return singleAnchor(*next, mid);
  return {};
}

// The path breaks ties, so photos of the same second keep the same order, and the same cover, from
// one call to the next.
bool byTime(const TimedPhoto& a, const TimedPhoto& b) {
  return a.seconds != b.seconds ? a.seconds < b.seconds : a.path < b.path;
}

}  // namespace

// Accepts "2024:05:01 10:00:00" and the same with dashes, but not the two mixed. Anything after
// the seconds is ignored. On false the photo is left unchanged.
bool parseCaptureTime(const std::string& text, TimedPhoto& photo) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  char a = 0, b = 0, c = 0, e = 0;
  if (text.size() < 19 ||
      std::sscanf(text.c_str(), "%4d%c%2d%c%2d %2d%c%2d%c%2d", &y, &a, &mo, &b, &d, &h, &c, &mi, &e, &s) != 10)
    return false;
  if (a != b || (a != ':' && a != '-') || c != ':' || e != ':') return false;
  // "%2d" also reads a sign, so negative fields can get this far.
  if (!validDate(y, mo, d) || h > 23 || mi > 59 || s > 59 || h < 0 || mi < 0 || s < 0) return false;
  char day[40], time[64];  // room for any int, though the parse bounds each field
  std::snprintf(day, sizeof day, "%04d-%02d-%02d", y, mo, d);
  std::snprintf(time, sizeof time, "%s %02d:%02d:%02d", day, h, mi, s);
  photo.day = day;
  photo.time = time;
  photo.seconds = daysFromCivil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d)) * 86400 + h * 3600 + mi * 60 + s;
  return true;
}

nlohmann::json missingGpsClusters(std::vector<TimedPhoto> located, std::vector<TimedPhoto> missing,
                                  std::int64_t undated, const MissingGpsOptions& options) {
  std::map<std::string, std::vector<TimedPhoto>> anchorsByDay;
  for (TimedPhoto& p : located) {
    if (p.latitude && p.longitude) anchorsByDay[p.day].push_back(std::move(p));
  }
  for (auto& [day, list] : anchorsByDay) std::sort(list.begin(), list.end(), byTime);
  std::map<std::string, std::vector<TimedPhoto>> missingByDay;
  for (TimedPhoto& p : missing) missingByDay[p.day].push_back(std::move(p));

  // Days with anchors first, newest first within each kind.
  std::vector<std::string> days;
  for (const auto& [day, list] : missingByDay) days.push_back(day);
  // Days are "yyyy-MM-dd", so comparing the texts compares the dates.
  std::stable_sort(days.begin(), days.end(), [&](const std::string& x, const std::string& y) {
    const bool ax = anchorsByDay.count(x) > 0;
    const bool ay = anchorsByDay.count(y) > 0;
    return ax != ay ? ax : x > y;
  });

  // The photos were moved out one by one, which leaves the vector's size as it was.
  const std::int64_t totalMissing = static_cast<std::int64_t>(missing.size()) + undated;
  // This and gone count only groups reached before the limit, while totalMissing covers all days.
  std::int64_t inferable = 0;
  std::int64_t gone = 0;
  nlohmann::json clusters = nlohmann::json::array();
  // A negative limit must become 0 before the cast, or it would turn into a huge size.
  const auto limit = static_cast<size_t>(std::max(0LL, options.limit));
  for (const std::string& day : days) {
    if (clusters.size() >= limit) break;
    std::vector<TimedPhoto>& list = missingByDay[day];
    std::sort(list.begin(), list.end(), byTime);
    const auto found = anchorsByDay.find(day);
    static const std::vector<TimedPhoto> kNone;
    const std::vector<TimedPhoto>& anchors = found == anchorsByDay.end() ? kNone : found->second;
    int index = 0;
    for (size_t start = 0; start < list.size() && clusters.size() < limit;) {
      size_t end = start + 1;
      while (end < list.size() && list[end].seconds - list[end - 1].seconds <= kGroupGapSeconds) ++end;
      std::vector<const TimedPhoto*> group;
      for (size_t i = start; i < end; ++i) {
        // Without an exists function, as for the system photo library, every photo counts as
        // present.
        if (options.exists && !options.exists(list[i].path)) {
          ++gone;
          continue;
        }
        group.push_back(&list[i]);
      }
      // Taken from the whole run, vanished files included, so the middle, the label and the
      // numbering in the ids do not shift when a file disappears.
      const TimedPhoto& first = list[start];
      const TimedPhoto& last = list[end - 1];
      start = end;
      const int groupIndex = index++;
      if (group.empty()) continue;

      const std::int64_t mid = first.seconds + (last.seconds - first.seconds) / 2;
      const TimedPhoto* prev = nullptr;
      const TimedPhoto* next = nullptr;
      // Needs the anchors sorted by time: prev ends as the last one at or before the middle, next
      // is the first at or after it.
      for (const TimedPhoto& a : anchors) {
        if (a.seconds <= mid) prev = &a;
        if (a.seconds >= mid && !next) next = &a;
      }
      const Proposal proposal = propose(prev, next, mid);
      if (proposal.position) inferable += static_cast<std::int64_t>(group.size());

      nlohmann::json photos = nlohmann::json::array();
      nlohmann::json paths = nlohmann::json::array();
      for (const TimedPhoto* p : group) {
        paths.push_back(p->path);
        photos.push_back({{"file_path", p->path},
                          {"file_name", p->name.empty() ? lastComponent(p->path) : p->name},
                          {"capture_time", p->time},
                          {"camera_model", p->camera},
                          {"ai_category", p->category}});
      }
      std::string timeLabel = hourMinute(first);
      if (hourMinute(last) != timeLabel) timeLabel += "–" + hourMinute(last);
      nlohmann::json cluster = {{"id", options.idPrefix + "-" + day + "-" + std::to_string(groupIndex)},
                                {"date", day},
                                {"time_label", timeLabel},
                                {"photo_count", group.size()},
                                {"cover_path", group.front()->path},
                                {"camera_model", group.front()->camera},
                                {"radius_m", proposal.radius},
                                {"confidence", proposal.confidence},
                                {"reason", proposal.position ? proposal.reason : options.noAnchorReason},
                                {"photos", std::move(photos)},
                                {"all_file_paths", std::move(paths)}};
      if (proposal.position) {
        cluster["suggested_lat"] = proposal.position->first;
        cluster["suggested_lon"] = proposal.position->second;
      }
      // Anchors are reported even without a suggestion, for instance when the only one is seven
      // hours away.
      if (prev) cluster["prev_anchor"] = anchorJson(*prev);
      if (next) cluster["next_anchor"] = anchorJson(*next);
      clusters.push_back(std::move(cluster));
    }
  }

  std::string excluded;
  if (undated > 0) excluded = std::to_string(undated) + " 张缺少可信拍摄时间，需手动定位";
  if (gone > 0) excluded += (excluded.empty() ? "" : " · ") + std::to_string(gone) + " 张文件已不在磁盘上";
  // Undated photos are included and vanished files are not: 10 dated, 2 undated and 1 gone give
  // 11.
  return {{"total_missing_photos", totalMissing - gone},
          {"inferable_photos", inferable},
          {"accepted_count", totalMissing - gone},
          {"undated_photos", undated},
          {"excluded_summary", excluded},
          {"clusters", std::move(clusters)}};
}

// Goes through the same parser as the photos, so the result is on their local clock scale and
// differs from std::time by the zone's offset.
std::int64_t wallClockNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y:%m:%d %H:%M:%S", &local);
  TimedPhoto clock;
  parseCaptureTime(text, clock);
  return clock.seconds;
}

// The missing photos are read first, because their days decide which located photos are worth
// keeping as anchors.
nlohmann::json readMissingGps(Connection& db, const MissingGpsOptions& options, std::int64_t nowSeconds) {
  std::vector<TimedPhoto> missing;
  std::int64_t undated = 0;
  std::set<std::string> days;
  {
    auto st = db.prepare(std::string("SELECT f.path, f.name, f.capture_time, coalesce(f.camera_model, ''), "
                                     "f.semantic_category FROM files f WHERE ") +
                         kMapPhotos + " AND f.online = 1 AND NOT " + kLocated);
    while (st.step()) {
      // Narrows only the photos to be placed; anchors still come from the whole index.
      if (options.only && !options.only->count(st.text(0))) continue;
      TimedPhoto p{st.text(0), st.text(1), st.text(3), st.text(4)};
      // Up to a day ahead of now is accepted; anything later counts as undated, like a missing or
      // unreadable time.
      if (st.isNull(2) || !parseCaptureTime(st.text(2), p) || p.seconds > nowSeconds + 86400) {
        ++undated;
        continue;
      }
      days.insert(p.day);
      missing.push_back(std::move(p));
    }
  }
  std::vector<TimedPhoto> located;
  {
    // Unlike the query above, this one does not ask for online files: an anchor needs only its
    // time and position.
    auto st = db.prepare(std::string("SELECT f.path, f.name, f.capture_time, f.latitude, f.longitude FROM files f "
                                     "WHERE ") +
                         kMapPhotos + " AND f.capture_time IS NOT NULL AND " + kLocated);
    while (st.step()) {
      TimedPhoto p{st.text(0), st.text(1)};
      if (!parseCaptureTime(st.text(2), p) || !days.count(p.day)) continue;
      const double lat = st.real(3), lon = st.real(4);
      if (!std::isfinite(lat) || !std::isfinite(lon) || std::abs(lat) > 90 || std::abs(lon) > 180) continue;
      p.latitude = lat;
      p.longitude = lon;
      located.push_back(std::move(p));
    }
  }
  return missingGpsClusters(std::move(located), std::move(missing), undated, options);
}

}  // namespace orvane::map
