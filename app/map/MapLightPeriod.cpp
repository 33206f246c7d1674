#include "MapLightPeriod.h"

#include <cmath>

namespace MapLight {

QString rawValue(MapLightPeriod period) {
  switch (period) {
    case MapLightPeriod::Dawn: return QStringLiteral("dawn");
    case MapLightPeriod::Daylight: return QStringLiteral("daylight");
    case MapLightPeriod::Golden: return QStringLiteral("golden");
    case MapLightPeriod::BlueNight: return QStringLiteral("blueNight");
  }
  return {};
}

std::optional<MapLightPeriod> fromRawValue(const QString& raw) {
  for (MapLightPeriod p : kAll) {
    if (rawValue(p) == raw) return p;
  }
  return std::nullopt;
}

QString title(MapLightPeriod period) {
  switch (period) {
    case MapLightPeriod::Dawn: return QStringLiteral("晨光");
    case MapLightPeriod::Daylight: return QStringLiteral("日间");
    case MapLightPeriod::Golden: return QStringLiteral("黄金时刻");
    case MapLightPeriod::BlueNight: return QStringLiteral("蓝调夜色");
  }
  return {};
}

MapLightColor color(MapLightPeriod period) {
  switch (period) {
    case MapLightPeriod::Dawn: return {0.94, 0.56, 0.45};
    case MapLightPeriod::Daylight: return {0.46, 0.69, 0.89};
    case MapLightPeriod::Golden: return {0.96, 0.64, 0.22};
    case MapLightPeriod::BlueNight: return {0.42, 0.46, 0.82};
  }
  return {};
}

MapLightPeriod classify(const std::optional<QDateTime>& date) {
  if (!date) return MapLightPeriod::Daylight;
  const int hour = date->toLocalTime().time().hour();
  if (hour >= 5 && hour <= 7) return MapLightPeriod::Dawn;
  if (hour >= 8 && hour <= 15) return MapLightPeriod::Daylight;
  if (hour >= 16 && hour <= 18) return MapLightPeriod::Golden;
  return MapLightPeriod::BlueNight;
}

}  // namespace MapLight

MapLightPeriod MapLightBreakdown::dominant() const {
  MapLightPeriod best = MapLightPeriod::Dawn;
  for (MapLightPeriod p : MapLight::kAll) {
    if (count(p) > count(best)) best = p;
  }
  return best;
}

double MapLightBreakdown::goldenRatio() const {
  if (total <= 0) return 0;
  return static_cast<double>(count(MapLightPeriod::Golden) + count(MapLightPeriod::Dawn)) / static_cast<double>(total);
}

double MapLightBreakdown::nightRatio() const { return ratio(MapLightPeriod::BlueNight); }

double MapLightBreakdown::ratio(MapLightPeriod period) const {
  if (total <= 0) return 0;
  return static_cast<double>(count(period)) / static_cast<double>(total);
}

QString MapLightBreakdown::summaryHeadline() const {
  if (total < 1) return QStringLiteral("暂无光影时段数据");
  const auto percent = [this](qint64 n) {
    return QString::number(static_cast<qint64>(std::round(static_cast<double>(n) / static_cast<double>(total) * 100)));
  };
  const qint64 golden = count(MapLightPeriod::Golden);
  const qint64 night = count(MapLightPeriod::BlueNight);
  if (golden >= std::max<qint64>(2, static_cast<qint64>(static_cast<double>(total) * 0.25))) {
    return QStringLiteral("黄金时刻占比 ") + percent(golden) + QStringLiteral("% · 光影层次丰富");
  }
  if (night >= std::max<qint64>(2, static_cast<qint64>(static_cast<double>(total) * 0.35))) {
    return QStringLiteral("蓝调与夜色主导（") + percent(night) + QStringLiteral("%）");
  }
  const MapLightPeriod top = dominant();
  return MapLight::title(top) + QStringLiteral("光影主导（") + percent(count(top)) + QStringLiteral("%）");
}
