#pragma once

#include "map/MapPhotoPoint.h"

#include "QStringPrinter.h"

#include <QDateTime>
#include <QString>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <numbers>
#include <optional>
#include <vector>

// Points for the map's rule tables, on a fixed time zone so local days do not depend on the
// machine running the tests.
namespace maptest {

inline const bool kFixedZone = [] {
  setenv("TZ", "Asia/Shanghai", 1);
  tzset();
  return true;
}();

inline constexpr double kKmPerDegree = 12742.0 * std::numbers::pi / 360.0;
inline constexpr double kShanghaiLat = 31.2304;
inline constexpr double kShanghaiLon = 121.4737;

// 2024-05-01 08:00:00 local time, plus the seconds given.
inline QDateTime at(double seconds) {
  return QDateTime(QDate(2024, 5, 1), QTime(8, 0), Qt::LocalTime).toUTC().addMSecs(static_cast<qint64>(seconds * 1000));
}

struct P {
  QString name;
  double km = 0;  // north of Shanghai
  std::optional<double> seconds;  // after 2024-05-01 08:00 local; none: undated
  std::optional<QString> category;
  std::optional<double> sharpness;
  std::optional<qint64> width;
  std::optional<qint64> height;
  double eastKm = 0;
};

// A point as decoding makes it: capture time text in local wall time, the category's bonus.
inline MapPhotoPoint point(const P& p) {
  MapPhotoPoint m;
  m.filePath = QStringLiteral("/photos/") + p.name;
  m.fileName = p.name;
  m.latitude = kShanghaiLat + p.km / kKmPerDegree;
  m.longitude = kShanghaiLon + p.eastKm / (kKmPerDegree * std::cos(kShanghaiLat * std::numbers::pi / 180));
  if (p.seconds) {
    m.captureDate = at(*p.seconds);
    m.captureTime = m.captureDate->toLocalTime().toString(QStringLiteral("yyyy:MM:dd HH:mm:ss"));
  }
  m.semanticCategory = p.category;
  m.sharpnessScore = p.sharpness;
  m.width = p.width;
  m.height = p.height;
  m.pickScore = MapPhotoPoint::pickScoreOf(p.sharpness, p.width, p.height, MapPhotoPoint::categoryBonus(p.category));
  return m;
}

inline std::vector<MapPhotoPoint> points(const std::vector<P>& list) {
  std::vector<MapPhotoPoint> out;
  for (const P& p : list) out.push_back(point(p));
  return out;
}

inline QStringList names(const std::vector<MapPhotoPoint>& points) {
  QStringList list;
  for (const MapPhotoPoint& p : points) list << p.fileName;
  return list;
}

}  // namespace maptest

inline void PrintTo(const QStringList& l, std::ostream* os) { *os << '[' << l.join(", ").toStdString() << ']'; }
