/*
 * Derives a trip's dates, framing, route and display texts from its photo list alone. The earliest
 * and latest capture dates feed the day, time and title texts. The hops between neighbouring
 * photos add up to the distance text, and MapGeometry supplies the centre and altitude.
 */
#include "MapTrip.h"

#include "MapDateParser.h"
#include "MapDay.h"
#include "MapGeometry.h"

std::optional<QDateTime> MapTrip::startDate() const {
  std::optional<QDateTime> first;
  for (const MapPhotoPoint& p : photos) {
    // Photos without a capture date are skipped, so the result is empty when none has one.
    if (p.captureDate && (!first || *p.captureDate < *first)) first = p.captureDate;
  }
  return first;
}

std::optional<QDateTime> MapTrip::endDate() const {
  std::optional<QDateTime> last;
  for (const MapPhotoPoint& p : photos) {
    if (p.captureDate && (!last || *p.captureDate > *last)) last = p.captureDate;
  }
  return last;
}

MapCoordinate MapTrip::center() const { return MapGeometry::center(photos); }

double MapTrip::altitude() const { return MapGeometry::altitude(photos, MapGeometry::kDefaultPadding); }

double MapTrip::distanceKm() const {
  double total = 0;
  // Starts at the second photo, so a lone photo gives 0 km.
  for (size_t i = 1; i < photos.size(); ++i) {
    total += MapGeometry::distanceKm(photos[i - 1].coordinate(), photos[i].coordinate());
  }
  return total;
}

std::vector<MapCoordinate> MapTrip::polylineCoordinates() const {
  std::vector<MapCoordinate> coordinates;
  coordinates.reserve(photos.size());
  for (const MapPhotoPoint& p : photos) coordinates.push_back(p.coordinate());
  return coordinates;
}

QString MapTrip::dayLabel() const {
  const auto start = startDate();
  return start ? MapDateParser::dayLabel(*start) : QStringLiteral("时间未知");
}

QString MapTrip::shortDayLabel() const {
  const auto start = startDate();
  return start ? MapDateParser::shortDayLabel(*start) : QStringLiteral("未知日期");
}

QString MapTrip::timeRangeLabel() const { return MapDay::timeRangeText(startDate(), endDate()); }

QString MapTrip::distanceLabel() const {
  const double km = distanceKm();
  // The limit is tested before rounding: 0.97 km counts as one spot, 1.04 km prints "1.0 km".
  return km < 1 ? QStringLiteral("同一点位") : QString::asprintf("%.1f km", km);
}

QString MapTrip::title() const {
  return shortDayLabel() + (photos.size() == 1 ? QStringLiteral(" 单张拍摄") : QStringLiteral(" 拍摄路线"));
}
