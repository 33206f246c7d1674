#pragma once

#include <QDateTime>
#include <QString>

#include <array>
#include <optional>

// sRGB components 0…1, opacity 1.
struct MapLightColor {
  double red = 0;
  double green = 0;
  double blue = 0;
};

// The four light periods of a capture time, by its local hour.
enum class MapLightPeriod { Dawn, Daylight, Golden, BlueNight };

namespace MapLight {

inline constexpr std::array<MapLightPeriod, 4> kAll{MapLightPeriod::Dawn, MapLightPeriod::Daylight,
                                                    MapLightPeriod::Golden, MapLightPeriod::BlueNight};

QString rawValue(MapLightPeriod period);  // "dawn", "daylight", "golden", "blueNight"
std::optional<MapLightPeriod> fromRawValue(const QString& raw);
QString title(MapLightPeriod period);  // "晨光", "日间", "黄金时刻", "蓝调夜色"
MapLightColor color(MapLightPeriod period);
// 5–7 dawn, 8–15 daylight, 16–18 golden, else blue night; no date is daylight.
MapLightPeriod classify(const std::optional<QDateTime>& date);

}  // namespace MapLight

// A day's photos counted per light period.
struct MapLightBreakdown {
  std::array<qint64, 4> counts{};  // by period
  qint64 total = 0;

  qint64 count(MapLightPeriod period) const { return counts[static_cast<size_t>(period)]; }
  void add(MapLightPeriod period) { ++counts[static_cast<size_t>(period)]; }
  // The period with most photos; ties go to the earlier one, an empty day to dawn.
  MapLightPeriod dominant() const;
  // Golden plus dawn light, of all photos.
  double goldenRatio() const;
  double nightRatio() const;
  double ratio(MapLightPeriod period) const;
  QString summaryHeadline() const;
};
