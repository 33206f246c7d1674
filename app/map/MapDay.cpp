/*
 * Works out a day's display texts from its fields on each call and stores nothing, so the texts
 * follow the fields. Times go through MapDateParser and are local, and missing data gives a fixed
 * placeholder text.
 */
#include "MapDay.h"

#include "MapDateParser.h"

#include <QStringList>

#include <cmath>
#include <limits>

QString MapDay::timeRangeText(const std::optional<QDateTime>& start, const std::optional<QDateTime>& end) {
  if (!start || !end) return QStringLiteral("时间未知");
  const QString s = MapDateParser::timeLabel(*start);
  const QString e = MapDateParser::timeLabel(*end);
  // Compared as texts to the minute, so 10:05:10 and 10:05:50 show a single "10:05".
  return s == e ? s : s + QStringLiteral("–") + e;
}

QString MapDay::dateLabel() const { return date ? MapDateParser::dayLabel(*date) : QStringLiteral("日期未知"); }

QString MapDay::shortDayLabel() const { return date ? MapDateParser::shortDayLabel(*date) : QStringLiteral("未知"); }

QString MapDay::timeRangeLabel() const { return timeRangeText(startDate, endDate); }

QString MapDay::distanceLabel() const {
  // The test uses the unrounded figure: 0.96 gives the same-place text, not "1.0 km".
  return distanceKm < 1 ? QStringLiteral("同一点位") : QString::asprintf("%.1f km", distanceKm);
}

QString MapDay::bestTimeLabel() const { return bestPhoto ? bestPhoto->timeLabel() : QStringLiteral("—"); }

QString MapDay::bestReason() const {
  if (!bestPhoto) return QStringLiteral("AI 还没选出主图");
  QStringList parts;
  if (const auto sharpness = bestPhoto->sharpnessScore) {
    const double rounded = std::round(*sharpness);  // halves away from zero
    // A score no whole number can hold says nothing worth showing.
    if (std::isfinite(rounded) && std::fabs(rounded) < 9.2e18) {
      parts << QStringLiteral("锐度 ") + QString::number(static_cast<qint64>(rounded));
    }
  }
  if (const auto category = bestPhoto->aiCategory()) parts << *category;
  // A best photo with neither a usable score nor a category gives an empty text.
  return parts.join(QStringLiteral(" · "));
}

QString MapDay::stopChain() const {
  QStringList ranges;
  for (const MapDayStop& stop : stops) ranges << stop.timeRangeLabel();
  return ranges.join(QStringLiteral("  →  "));
}
