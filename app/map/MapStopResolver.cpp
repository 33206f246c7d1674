/*
 * Fills one result slot per stop for place names and for tags, taking cache hits first and
 * awaiting the passed functions for the rest. Names are resolved one after another, so later stops
 * can reuse earlier answers; tags go through a job list shared by several workers. Slots without
 * an answer stay empty, and a cancelled run returns what it has so far.
 */
#include "MapStopResolver.h"

#include "MapAICache.h"
#include "MapGeometry.h"

#include <qcoro/qcorotimer.h>

#include <algorithm>
#include <memory>

namespace MapStopResolver {

namespace {

// Shared by the workers: next is the first job not yet taken, and entries is indexed by stop, not
// by job.
struct TagJobs {
  std::vector<std::pair<size_t, QString>> jobs;  // stop index, best photo path
  size_t next = 0;
  std::vector<QStringList> entries;
};

// Takes jobs until none is left or the caller is cancelled; a few of these run side by side.
QCoro::Task<> tagWorker(std::shared_ptr<TagJobs> state, TagLookup tagger, Cancelled cancelled) {
  while (state->next < state->jobs.size()) {
    if (cancelled && cancelled()) co_return;
    // The job is claimed before the co_await, so a worker that runs during the suspension takes
    // the next one. There is no lock, so the workers must share one thread.
    const auto [index, path] = state->jobs[state->next++];
    QStringList tags = co_await tagger(path, kTagsPerPhoto);
    state->entries[index] = std::move(tags);
  }
}

}  // namespace

QCoro::Task<std::vector<std::optional<QString>>> resolveStopPlaces(MapDay day, QMap<QString, QString> cache,
                                                                   PlaceLookup lookup, Cancelled cancelled,
                                                                   std::chrono::milliseconds pause) {
  const size_t n = day.stops.size();
  std::vector<std::optional<QString>> entries(n);
  if (n == 0) co_return entries;
  std::vector<size_t> chosen;
  for (size_t i = 0; i < std::min(n, kLeadingStops); ++i) chosen.push_back(i);
  // With 20 stops this picks 0 to 13 and 19.
  if (n > kLeadingStops) chosen.push_back(n - 1);

  std::vector<std::pair<MapCoordinate, QString>> remembered;
  for (const size_t i : chosen) {
    if (cancelled && cancelled()) co_return entries;
    const MapCoordinate centre = day.stops[i].center;
    const QString key = MapAICache::placeKey(centre.latitude, centre.longitude);
    if (const auto it = cache.constFind(key); it != cache.cend()) {
      entries[i] = *it;
      remembered.emplace_back(centre, *it);
      continue;
    }
    const auto near = std::find_if(remembered.begin(), remembered.end(), [&](const auto& r) {
      return MapGeometry::distanceKm(r.first, centre) < kReuseKm;
    });
    if (near != remembered.end()) {
      // The reused name is not remembered under this centre. Distance is thus measured from a
      // cached or looked-up centre, and a chain of close stops cannot carry a name ever farther.
      entries[i] = near->second;
      continue;
    }
    const std::optional<QString> name = co_await lookup(centre.latitude, centre.longitude);
    if (name) {
      entries[i] = *name;
      remembered.emplace_back(centre, *name);
    }
    // A lookup without a result is followed by the pause too; cache hits and reused names skip it.
    if (pause.count() > 0) co_await QCoro::sleepFor(pause);
  }
  co_return entries;
}

std::vector<size_t> priorityStopIndices(const MapDay& day, size_t limit) {
  const size_t n = day.stops.size();
  std::vector<size_t> all(n);
  for (size_t i = 0; i < n; ++i) all[i] = i;
  if (n <= limit) return all;
  std::vector<size_t> chosen{0, n - 1};
  std::vector<std::pair<double, size_t>> middle;
  for (size_t i = 1; i + 1 < n; ++i) {
    const MapDayStop& stop = day.stops[i];
    // A missing date counts as the distant past: an end without a start stays long, a start
    // without an end gives nothing.
    double dwell = 0;
    if (stop.endDate && stop.startDate) {
      dwell = static_cast<double>(stop.startDate->msecsTo(*stop.endDate)) / 1000.0;
    } else if (stop.endDate) {
      dwell = 1e12;
    }
    dwell = std::max(dwell, 0.0);
    // A stay of 30 minutes gives 2 and 60 photos give 1.5, so 3.5 in all. Stays stop counting at
    // 45 minutes, photos at 80.
    const double score = std::min(dwell / 900.0, 3.0) + std::min(static_cast<double>(stop.count()) / 40.0, 2.0);
    middle.emplace_back(score, i);
  }
  // Stable, so of equal scores the earlier stop goes first.
  std::stable_sort(middle.begin(), middle.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  for (const auto& [score, i] : middle) {
    if (chosen.size() >= limit) break;
    chosen.push_back(i);
  }
  std::sort(chosen.begin(), chosen.end());
  return chosen;
}

QCoro::Task<std::vector<QStringList>> resolveStopTags(MapDay day, QMap<QString, QStringList> cache, TagLookup tagger,
                                                      Cancelled cancelled) {
  auto state = std::make_shared<TagJobs>();
  state->entries.resize(day.stops.size());
  for (const size_t i : priorityStopIndices(day, kTaggedStops)) {
    const MapDayStop& stop = day.stops[i];
    if (!stop.bestPhoto) continue;
    if (const auto it = cache.constFind(stop.bestPhoto->filePath); it != cache.cend()) {
      state->entries[i] = *it;
    } else {
      state->jobs.emplace_back(i, stop.bestPhoto->filePath);
    }
  }
  std::vector<QCoro::Task<>> workers;
  for (size_t w = 0; w < std::min(kConcurrentTags, state->jobs.size()); ++w) {
    workers.push_back(tagWorker(state, tagger, cancelled));
  }
  // QCoro tasks start when called, so the workers are already under way and awaiting them in turn
  // does not serialize them.
  for (auto& worker : workers) co_await worker;
  co_return state->entries;
}

}  // namespace MapStopResolver
