#pragma once

#include "vision/MapCoordinate.h"
#include "MapPhotoPoint.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

// One stay within a map day: a run of track photos without a long pause or a long move.
struct MapDayStop {
  QString id;  // the day key, "-stop-" and the index within the day from 0
  std::vector<MapPhotoPoint> photos;  // in track order, never empty when built
  std::optional<QDateTime> startDate;
  std::optional<QDateTime> endDate;
  MapCoordinate center;
  std::optional<MapPhotoPoint> bestPhoto;
  QString sceneLabel;

  qsizetype count() const { return static_cast<qsizetype>(photos.size()); }
  // "09:05–17:40", one time when both read the same, "时间未知" without both dates.
  QString timeRangeLabel() const;
};
