#include "MapDateParser.h"

namespace {

// Reads `count` decimal digits at `at`; -1 when one is not a digit.
int digits(QStringView text, qsizetype at, int count) {
  int value = 0;
  for (int i = 0; i < count; ++i) {
    const QChar c = text[at + i];
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return -1;
    value = value * 10 + (c.unicode() - '0');
  }
  return value;
}

struct WallTime {
  QDate date;
  QTime time;
};

// "yyyy?MM?dd?HH:mm:ss" with the given date and middle separators, fields in range.
std::optional<WallTime> wallTime(QStringView text, QChar dateSeparator, QChar middle) {
  if (text.size() < 19 || text[4] != dateSeparator || text[7] != dateSeparator || text[10] != middle ||
      text[13] != QLatin1Char(':') || text[16] != QLatin1Char(':')) {
    return std::nullopt;
  }
  const int year = digits(text, 0, 4), month = digits(text, 5, 2), day = digits(text, 8, 2);
  const int hour = digits(text, 11, 2), minute = digits(text, 14, 2), second = digits(text, 17, 2);
  if (year < 0 || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0) return std::nullopt;
  const QDate date(year, month, day);
  const QTime time(hour, minute, second);
  if (!date.isValid() || !time.isValid()) return std::nullopt;
  return WallTime{date, time};
}

std::optional<QDateTime> localWallTime(QStringView text, QChar dateSeparator) {
  if (text.size() != 19) return std::nullopt;
  const auto wall = wallTime(text, dateSeparator, QLatin1Char(' '));
  if (!wall) return std::nullopt;
  const QDateTime local(wall->date, wall->time, Qt::LocalTime);
  if (!local.isValid()) return std::nullopt;
  return local.toUTC();
}

// yyyy-MM-ddTHH:mm:ss followed by "Z", "±HH:mm" or "±HHmm".
std::optional<QDateTime> internetDateTime(QStringView text) {
  const auto wall = wallTime(text, QLatin1Char('-'), QLatin1Char('T'));
  if (!wall) return std::nullopt;
  const QStringView zone = text.mid(19);
  int offsetSeconds = 0;
  if (zone == QLatin1String("Z")) {
    offsetSeconds = 0;
  } else if ((zone.size() == 6 || zone.size() == 5) && (zone[0] == QLatin1Char('+') || zone[0] == QLatin1Char('-'))) {
    const bool colon = zone.size() == 6;
    if (colon && zone[3] != QLatin1Char(':')) return std::nullopt;
    const int hours = digits(zone, 1, 2);
    const int minutes = digits(zone, colon ? 4 : 3, 2);
    if (hours < 0 || minutes < 0 || hours > 23 || minutes > 59) return std::nullopt;
    offsetSeconds = (hours * 3600 + minutes * 60) * (zone[0] == QLatin1Char('-') ? -1 : 1);
  } else {
    return std::nullopt;
  }
  const QDateTime instant(wall->date, wall->time, Qt::OffsetFromUTC, offsetSeconds);
  if (!instant.isValid()) return std::nullopt;
  return instant.toUTC();
}

}  // namespace

std::optional<QDateTime> MapDateParser::date(const std::optional<QString>& text) {
  if (!text) return std::nullopt;
  const QStringView trimmed = QStringView(*text).trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  if (auto exif = localWallTime(trimmed, QLatin1Char(':'))) return exif;
  if (auto dash = localWallTime(trimmed, QLatin1Char('-'))) return dash;
  return internetDateTime(trimmed);
}

QString MapDateParser::dayLabel(const QDateTime& date) {
  return date.toLocalTime().toString(QStringLiteral("yyyy.MM.dd"));
}

QString MapDateParser::shortDayLabel(const QDateTime& date) {
  return date.toLocalTime().toString(QStringLiteral("MM.dd"));
}

QString MapDateParser::timeLabel(const QDateTime& date) {
  return date.toLocalTime().toString(QStringLiteral("HH:mm"));
}

QString MapDateParser::dayKey(const QDateTime& date) {
  return date.toLocalTime().toString(QStringLiteral("yyyy-MM-dd"));
}
