#pragma once

#include "MapDay.h"
#include "MapDayStop.h"
#include "MapPhotoPoint.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

// Turns located photos into shooting days, newest first: each day's photos in time order,
// a track without position outliers, its stops, figures, best photo and texts. Pure
// functions; safe on any thread.
namespace MapDayBuilder {

// Photos without a capture date take no part.
std::vector<MapDay> days(const std::vector<MapPhotoPoint>& points);
// "yyyy-MM-dd" of the local day.
QString dayKey(const QDateTime& date);

// The photos of a time-ordered list that form a plausible GPS track, in the same order:
// a stale first position is dropped, and so are jumps that come back at once or run faster
// than travel can explain, unless later photos confirm the new place.
std::vector<MapPhotoPoint> sanitizedTrack(const std::vector<MapPhotoPoint>& photos);
// The same over pointers, for the builders that sort without copying.
std::vector<const MapPhotoPoint*> sanitizedTrack(const std::vector<const MapPhotoPoint*>& photos);
// Cuts a time-ordered track into stays at pauses over 2700 s and moves over 1.2 km.
std::vector<MapDayStop> buildStops(const QString& dayID, const std::vector<MapPhotoPoint>& photos);
// (category, photos) pairs: trimmed names, unknown ones left out, largest count first.
std::vector<MapDay::CategoryCount> categoryCounts(const std::vector<MapPhotoPoint>& photos);
// Highest pick score, then most pixels, then earliest capture; the first wins a full tie.
std::optional<MapPhotoPoint> bestPhoto(const std::vector<MapPhotoPoint>& photos);
// "待 AI 读图", the leading category, or the two leading ones joined by "、".
QString sceneLabel(const std::vector<MapDay::CategoryCount>& counts);
// Path length in km, moves under 80 m left out.
double chainDistance(const std::vector<MapPhotoPoint>& photos);

// Seconds since the epoch of a point's capture date, or the fallback when it has none.
double captureSeconds(const MapPhotoPoint& point, double fallback);
inline constexpr double kDistantPast = -62135596800.0;   // 0001-01-01
inline constexpr double kDistantFuture = 64092211200.0;  // 4001-01-01

}  // namespace MapDayBuilder
