#pragma once

#include "MapDay.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

// The place names and scene tags of a day's stops, from the caches first, then from the place
// client and the scene tagger. Works on its arguments only; the caller applies the results.
namespace MapStopResolver {

using PlaceLookup = std::function<QCoro::Task<std::optional<QString>>(double latitude, double longitude)>;
using TagLookup = std::function<QCoro::Task<QStringList>(QString path, int limit)>;
// Asked before each lookup or job; true stops the loop.
using Cancelled = std::function<bool()>;

inline constexpr size_t kLeadingStops = 14;
inline constexpr double kReuseKm = 0.12;
inline constexpr std::chrono::milliseconds kPause{65};
inline constexpr size_t kTaggedStops = 12;
inline constexpr int kTagsPerPhoto = 4;
inline constexpr size_t kConcurrentTags = 4;

// One optional name per stop: the first 14 stops and the last, the others unnamed. A stop
// within 0.12 km of one already named takes its name without a lookup; a lookup is followed
// by a short pause.
QCoro::Task<std::vector<std::optional<QString>>> resolveStopPlaces(MapDay day, QMap<QString, QString> cache,
                                                                   PlaceLookup lookup, Cancelled cancelled = {},
                                                                   std::chrono::milliseconds pause = kPause);
// One tag list per stop, for the best photos of the priority stops, at most four at once.
QCoro::Task<std::vector<QStringList>> resolveStopTags(MapDay day, QMap<QString, QStringList> cache, TagLookup tagger,
                                                      Cancelled cancelled = {});
// The first, the last and the stops with the longest stays and most photos, ascending.
std::vector<size_t> priorityStopIndices(const MapDay& day, size_t limit);

}  // namespace MapStopResolver
