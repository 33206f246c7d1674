#pragma once

#include "vision/MapCoordinate.h"
#include "MapDayStop.h"
#include "MapPhotoPoint.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

// One shooting day of the map: its photos in time order, the cleaned GPS track, the stops
// along it, summary figures, the best photo and ready-made texts. Built by MapDayBuilder.
struct MapDay {
  using CategoryCount = std::pair<QString, qint64>;

  QString id;  // "yyyy-MM-dd" of the local calendar day
  std::optional<QDateTime> date;  // start of the local day
  std::vector<MapPhotoPoint> photos;  // dated photos, by capture date, then file name
  std::vector<MapPhotoPoint> trackPhotos;  // the sanitised track (all photos when it came out empty)
  std::vector<MapDayStop> stops;
  std::optional<QDateTime> startDate;
  std::optional<QDateTime> endDate;
  MapCoordinate center;
  double altitude = 0;    // metres, frames the track
  double distanceKm = 0;  // path length of the track
  std::optional<MapPhotoPoint> bestPhoto;
  std::optional<MapPhotoPoint> cover;
  std::vector<CategoryCount> categoryCounts;  // largest first, then by name
  QString sceneLabel;
  QString aiSummary;

  qsizetype count() const { return static_cast<qsizetype>(photos.size()); }
  QString dateLabel() const;       // "yyyy.MM.dd", "日期未知"
  QString shortDayLabel() const;   // "MM.dd", "未知"
  QString timeRangeLabel() const;  // as MapDayStop's
  QString distanceLabel() const;   // "同一点位" under 1 km, else "%.1f km"
  QString bestTimeLabel() const;   // the best photo's time, "—"
  QString bestReason() const;      // "锐度 72 · 风光"
  QString stopChain() const;       // the stops' time ranges joined by "  →  "

  // Start and end times of a stay or a day as one text.
  static QString timeRangeText(const std::optional<QDateTime>& start, const std::optional<QDateTime>& end);
};
