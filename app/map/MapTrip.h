#pragma once

#include "vision/MapCoordinate.h"
#include "MapPhotoPoint.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

// A continuous run of shooting without a long pause or a long jump; the canvas draws it as a
// route. Its figures and texts are worked out from the photos on each read.
struct MapTrip {
  QString id;  // the first photo's path
  std::vector<MapPhotoPoint> photos;  // in time order, never empty

  std::optional<QDateTime> startDate() const;
  std::optional<QDateTime> endDate() const;
  MapCoordinate center() const;
  double altitude() const;  // frames the trip, padding 1.9
  const MapPhotoPoint& cover() const { return photos.front(); }
  double distanceKm() const;  // summed between consecutive photos
  std::vector<MapCoordinate> polylineCoordinates() const;
  QString dayLabel() const;        // "yyyy.MM.dd", "时间未知"
  QString shortDayLabel() const;   // "MM.dd", "未知日期"
  QString timeRangeLabel() const;  // "09:05–17:40", one time, or "时间未知"
  QString distanceLabel() const;   // "同一点位" under 1 km, else "%.1f km"
  QString title() const;           // short day, " 单张拍摄" or " 拍摄路线"
};
