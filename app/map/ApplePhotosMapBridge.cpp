/*
 * Merges library points into the service's points and extends the trip archive with the days they
 * bring. mergePoints hashes the local points by time bucket and grid cell and adds the library
 * points that miss. enrichArchive takes a merged list and the number of additions, groups the
 * points by day, joins days into runs and turns long enough runs into trips. No state is kept
 * between calls, and the inputs are left unchanged.
 */
#include "ApplePhotosMapBridge.h"

#include "MapDateParser.h"
#include "MapDayBuilder.h"
#include "MapGeometry.h"

#include <QDate>

#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_set>

namespace ApplePhotosMapBridge {

namespace {

constexpr double kCellsPerDegree = 250;
constexpr qint64 kBucketSeconds = 6;
// Three days of the local clock, counted in seconds: across a change to summer time a day is
// an hour shorter or longer.
constexpr qint64 kRunSeconds = 259'200;
constexpr double kRunKm = 300;
constexpr size_t kSingleDayTripPoints = 6;

struct CellKey {
  qint64 bucket, lat, lon;
  bool operator==(const CellKey&) const = default;
};

struct CellHash {
  size_t operator()(const CellKey& k) const {
    return std::hash<qint64>()(k.bucket) ^ (std::hash<qint64>()(k.lat) * 31) ^ (std::hash<qint64>()(k.lon) * 1000003);
  }
};

// The point must have a captureDate, which both callers check first. Second 1000 falls in bucket
// 166, and latitude 31.2304 gives 7807.6, so cell 7808.
CellKey keyOf(const MapPhotoPoint& p, qint64 bucketShift = 0) {
  const qint64 seconds = p.captureDate->toSecsSinceEpoch();  // whole seconds, toward zero
  return {seconds / kBucketSeconds + bucketShift, static_cast<qint64>(std::round(p.latitude * kCellsPerDegree)),
          static_cast<qint64>(std::round(p.longitude * kCellsPerDegree))};
}

// "2024-05-12" -> "05.12".
QString shortLabel(const QString& dayKey) { return dayKey.mid(5).replace(QLatin1Char('-'), QLatin1Char('.')); }

}  // namespace

bool isCloudAsset(const QString& path) { return path.startsWith(scheme); }

std::optional<QString> assetID(const QString& path) {
  if (!isCloudAsset(path) || path.size() == scheme.size()) return std::nullopt;
  return path.mid(scheme.size());
}

MergeResult mergePoints(const std::vector<MapPhotoPoint>& local, const std::vector<MapPhotoPoint>& cloud) {
  if (cloud.empty()) return {local, {}};
  std::unordered_set<CellKey, CellHash> claimed;
  claimed.reserve(local.size() * 3);
  for (const MapPhotoPoint& p : local) {
    if (!p.captureDate) continue;
    // Claiming the neighbouring buckets here leaves a single lookup per library point. A local
    // photo at second 1000 claims buckets 165 to 167, so a library point in its cell from second
    // 990 to 1007 counts as a copy.
    for (const qint64 shift : {-1, 0, 1}) claimed.insert(keyOf(p, shift));
  }
  std::vector<MapPhotoPoint> added;
  for (const MapPhotoPoint& p : cloud) {
    // Library points are compared with the local ones only, not with each other.
    if (!p.captureDate || !claimed.contains(keyOf(p))) added.push_back(p);
  }
  if (added.empty()) return {local, {}};
  std::vector<MapPhotoPoint> merged = local;
  merged.insert(merged.end(), added.begin(), added.end());
  // The stable sort keeps local points ahead of library points taken at the same second, because
  // the local ones were put in first.
  std::stable_sort(merged.begin(), merged.end(), [](const MapPhotoPoint& a, const MapPhotoPoint& b) {
    return MapDayBuilder::captureSeconds(a, MapDayBuilder::kDistantPast) >
           MapDayBuilder::captureSeconds(b, MapDayBuilder::kDistantPast);
  });
  return {std::move(merged), std::move(added)};
}

// Only the length is checked, so ten characters that are no date still make a key. The isValid
// tests in enrichArchive keep such a day from joining a run.
std::optional<QString> archiveDayKey(const MapPhotoPoint& point) {
  if (!point.captureTime || point.captureTime->size() < 10) return std::nullopt;
  return point.captureTime->left(10).replace(QLatin1Char(':'), QLatin1Char('-'));
}

MapTripArchive enrichArchive(const MapTripArchive& archive, const std::vector<MapPhotoPoint>& mergedPoints,
                             qint64 addedCloudCount) {
  if (addedCloudCount < 1) return archive;
  // A point's day is the date its capture time was written with ("2024:05:01 …" and
  // "2024-05-01 …" alike); a point without one is left out.
  std::map<QString, std::vector<const MapPhotoPoint*>> days;
  for (const MapPhotoPoint& p : mergedPoints) {
    if (const std::optional<QString> key = archiveDayKey(p)) days[*key].push_back(&p);
  }
  const auto covered = [&](const QString& key) {
    // Both end days count as covered. The comparison is by text, so it relies on trip dates having
    // the same yyyy-MM-dd form as the keys.
    return std::any_of(archive.trips.begin(), archive.trips.end(),
                       [&](const MapTripArchiveTrip& t) { return t.start <= key && key <= t.end; });
  };
  // Only days the library brought in become library trips; the service's loose days stay its own.
  std::vector<QString> keys;
  // The map yields its keys in text order, which for yyyy-MM-dd is date order; the run building
  // below depends on it.
  for (const auto& [key, points] : days) {
    const bool fromLibrary =
        std::any_of(points.begin(), points.end(), [](const MapPhotoPoint* p) { return isCloudAsset(p->filePath); });
    if (fromLibrary && !covered(key)) keys.push_back(key);
  }

  std::vector<std::vector<QString>> runs;
  for (const QString& key : keys) {
    if (!runs.empty()) {
      const QString& last = runs.back().back();
      const QDate lastDate = QDate::fromString(last, QStringLiteral("yyyy-MM-dd"));
      const QDate date = QDate::fromString(key, QStringLiteral("yyyy-MM-dd"));
      // The gap is measured from the run's latest day, not its first, so 1, 4 and 7 May can form
      // one run. The distance is taken between the first listed point of each day, and each step
      // must stay within the limit.
      const bool near = lastDate.isValid() && date.isValid() && lastDate.startOfDay().secsTo(date.startOfDay()) <= kRunSeconds &&
                        MapGeometry::distanceKm(days[last].front()->coordinate(), days[key].front()->coordinate()) <= kRunKm;
      if (near) {
        runs.back().push_back(key);
        continue;
      }
    }
    runs.push_back({key});
  }

  MapTripArchive result = archive;
  for (size_t index = 0; index < runs.size(); ++index) {
    const std::vector<QString>& run = runs[index];
    // Two days are enough even with one point each; a lone day needs six points.
    if (run.size() < 2 && days[run.front()].size() < kSingleDayTripPoints) continue;
    QString peak = run.front();
    qint64 photoCount = 0;
    for (const QString& key : run) {
      // Local points of the day count too, not just those from the library.
      photoCount += static_cast<qint64>(days[key].size());
      // A tie keeps the earlier day: with 5, 9 and 9 points the second day is the peak.
      if (days[key].size() > days[peak].size()) peak = key;
    }
    const QString first = shortLabel(run.front());
    const QString last = shortLabel(run.back());
    const MapPhotoPoint& peakPoint = *days[peak].front();
    // The index also counts runs skipped above, so the numbers in the ids can have gaps.
    result.trips.push_back(MapTripArchiveTrip{
        QStringLiteral("icloud-trip-%1-%2").arg(run.front()).arg(index), first == last ? first : first + "–" + last,
        run.front(), run.back(), static_cast<qint64>(run.size()), photoCount, static_cast<qint64>(run.size()), peak,
        static_cast<qint64>(days[peak].size()), peakPoint.latitude, peakPoint.longitude, QStringLiteral("系统相册旅拍")});
  }
  std::stable_sort(result.trips.begin(), result.trips.end(),
                   [](const MapTripArchiveTrip& a, const MapTripArchiveTrip& b) { return a.end > b.end; });
  const auto dayCount = static_cast<qint64>(days.size());
  // With 100 archived photos, 5 additions and 90 merged points the total is 105. The trip count
  // below is instead taken from the actual list.
  result.totalPhotos = std::max(archive.totalPhotos + addedCloudCount, static_cast<qint64>(mergedPoints.size()));
  result.totalDays = std::max(archive.totalDays, dayCount);
  result.locatedDays = std::max(archive.locatedDays, dayCount);
  result.tripCount = static_cast<qint64>(result.trips.size());
  return result;
}

}  // namespace ApplePhotosMapBridge
